// Measures of a rendered soundtrack, as a listener's ear and a spectrum analyser judge it:
// where the energy sits, how wide the stereo is, where the hits land.  Shared by the song test
// and the song-measure listening aid; header-only so the test needs no extra library.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace song {

struct StereoPcm {
  int rate = 0;
  std::vector<float> left, right;  // -1..1
  double seconds() const { return rate ? static_cast<double>(left.size()) / rate : 0.0; }
};

// 16-bit PCM WAV, mono or stereo; empty (rate 0) when the file is not one.
inline StereoPcm ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  StereoPcm pcm;
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return pcm;
  int channels = 0, bits = 0, rate = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    size_t len = u32(at + 4), body = at + 8;
    if (id == "fmt " && body + 16 <= b.size()) {
      channels = static_cast<int>(u16(body + 2));
      rate = static_cast<int>(u32(body + 4));
      bits = static_cast<int>(u16(body + 14));
    } else if (id == "data" && bits == 16 && (channels == 1 || channels == 2)) {
      size_t frames = std::min(len, b.size() - body) / (2 * static_cast<size_t>(channels));
      pcm.rate = rate;
      pcm.left.resize(frames);
      pcm.right.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        size_t p = body + i * 2 * static_cast<size_t>(channels);
        pcm.left[i] = static_cast<int16_t>(u16(p)) / 32768.0f;
        pcm.right[i] = static_cast<int16_t>(u16(p + 2 * static_cast<size_t>(channels - 1))) / 32768.0f;
      }
      return pcm;
    }
    at = body + len + (len & 1);
  }
  return pcm;
}

namespace detail {

inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * 3.14159265358979323846 / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k) {
        auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

}  // namespace detail

// Power spectrum of the mid (L+R)/2 signal summed over Hann-windowed frames of `size` samples
// between two times; bin k is k * rate / size Hz.
inline std::vector<double> PowerSpectrum(const StereoPcm& pcm, double from, double to, size_t size = 4096) {
  std::vector<double> power(size / 2 + 1, 0.0);
  const size_t first = static_cast<size_t>(std::max(0.0, from) * pcm.rate);
  const size_t last = std::min(pcm.left.size(), static_cast<size_t>(std::max(0.0, to) * pcm.rate));
  std::vector<std::complex<double>> buf(size);
  std::vector<double> hann(size);
  for (size_t i = 0; i < size; ++i)
    hann[i] = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(size));
  for (size_t at = first; at + size <= last; at += size / 2) {
    for (size_t i = 0; i < size; ++i) buf[i] = hann[i] * 0.5 * (pcm.left[at + i] + pcm.right[at + i]);
    detail::Fft(buf);
    for (size_t k = 0; k < power.size(); ++k) power[k] += std::norm(buf[k]);
  }
  return power;
}

struct Spectrum {
  std::vector<double> power;
  double binHz = 0;

  double Total() const {
    double s = 0;
    for (size_t k = 1; k < power.size(); ++k) s += power[k];
    return s;
  }
  // Share of the energy (DC left out) between two frequencies.
  double Share(double lo, double hi) const {
    double s = 0;
    for (size_t k = 1; k < power.size(); ++k) {
      double f = static_cast<double>(k) * binHz;
      if (f >= lo && f < hi) s += power[k];
    }
    double t = Total();
    return t > 0 ? s / t : 0.0;
  }
  double Centroid() const {
    double s = 0;
    for (size_t k = 1; k < power.size(); ++k) s += static_cast<double>(k) * binHz * power[k];
    double t = Total();
    return t > 0 ? s / t : 0.0;
  }
};

inline Spectrum SpectrumOf(const StereoPcm& pcm, double from, double to) {
  Spectrum s;
  s.power = PowerSpectrum(pcm, from, to);
  s.binHz = static_cast<double>(pcm.rate) / 4096.0;
  return s;
}

// Pearson correlation of the two channels: 1 is mono, 0 is two unrelated parts.
inline double ChannelCorrelation(const StereoPcm& pcm, double from = 0, double to = 1e9) {
  const size_t first = static_cast<size_t>(std::max(0.0, from) * pcm.rate);
  const size_t last = std::min(pcm.left.size(), static_cast<size_t>(std::max(0.0, to) * pcm.rate));
  double sl = 0, sr = 0, sll = 0, srr = 0, slr = 0;
  const double n = static_cast<double>(last > first ? last - first : 1);
  for (size_t i = first; i < last; ++i) {
    double l = pcm.left[i], r = pcm.right[i];
    sl += l, sr += r, sll += l * l, srr += r * r, slr += l * r;
  }
  double cov = slr / n - sl / n * sr / n;
  double vl = sll / n - sl / n * sl / n, vr = srr / n - sr / n * sr / n;
  return vl > 0 && vr > 0 ? cov / std::sqrt(vl * vr) : 1.0;
}

// Energy above 4 kHz in 5 ms steps: the trace in which cymbals and snares stand out.
struct BrightnessTrace {
  static constexpr double kStep = 0.005;
  std::vector<double> energy;

  explicit BrightnessTrace(const StereoPcm& pcm) {
    const size_t step = static_cast<size_t>(kStep * pcm.rate);
    // A one-pole high-pass at 4 kHz, run twice, keeps what makes a hit bright.
    const double a = std::exp(-2 * 3.14159265358979323846 * 4000.0 / pcm.rate);
    double lp1 = 0, lp2 = 0, acc = 0;
    for (size_t i = 0; i < pcm.left.size(); ++i) {
      double x = 0.5 * (pcm.left[i] + pcm.right[i]);
      lp1 = a * lp1 + (1 - a) * x;
      double h1 = x - lp1;
      lp2 = a * lp2 + (1 - a) * h1;
      double h2 = h1 - lp2;
      acc += h2 * h2;
      if ((i + 1) % step == 0) {
        energy.push_back(acc);
        acc = 0;
      }
    }
  }

  double Sum(double from, double to) const {
    double s = 1e-12;
    for (long i = std::max(0L, std::lround(from / kStep)); i < std::lround(to / kStep) && i < static_cast<long>(energy.size()); ++i)
      s += energy[static_cast<size_t>(i)];
    return s;
  }
  // How much brighter the stretch from `t` is than the 150 ms before it, in dB of mean power.
  double RiseDb(double t, double length) const {
    return 10 * std::log10((Sum(t, t + length) / length) / (Sum(t - 0.16, t - 0.01) / 0.15));
  }
  // A cymbal-like hit at `t`: bright at once (40 ms) and still bright 300 ms on, which a hat
  // or a snare alone is not.
  double HitDb(double t) const { return std::min(RiseDb(t, 0.04), RiseDb(t, 0.3)); }
  // The strongest hit within `window` seconds of `t`, and where it starts.
  std::pair<double, double> StrongestHitNear(double t, double window) const {
    std::pair<double, double> best{-1e9, t};
    for (double u = t - window; u <= t + window + 1e-9; u += kStep) best = std::max(best, std::pair{HitDb(u), u});
    return best;
  }
};

// Level in dB full scale of the mid signal over a stretch.
inline double RmsDb(const StereoPcm& pcm, double from, double to) {
  const size_t first = static_cast<size_t>(std::max(0.0, from) * pcm.rate);
  const size_t last = std::min(pcm.left.size(), static_cast<size_t>(std::max(0.0, to) * pcm.rate));
  double s = 1e-20;
  for (size_t i = first; i < last; ++i) {
    double m = 0.5 * (pcm.left[i] + pcm.right[i]);
    s += m * m;
  }
  return 10 * std::log10(s / static_cast<double>(last > first ? last - first : 1));
}

}  // namespace song
