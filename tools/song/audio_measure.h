// Measures of a rendered soundtrack, as a listener's ear and a spectrum analyser judge it:
// where the energy sits, how wide the stereo is, where the hits land.  Shared by the song test
// and the song-measure listening aid; header-only so the test needs no extra library.
#pragma once

#include <algorithm>
#include <array>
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
    hann[i] =
        0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(size));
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
    for (long i = std::max(0L, std::lround(from / kStep));
         i < std::lround(to / kStep) && i < static_cast<long>(energy.size()); ++i)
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
  // Mean power of a stretch in dB (relative: the trace has no absolute scale).
  double LevelDb(double t, double length) const { return 10 * std::log10(Sum(t, t + length) / length); }
  // How far the top of the spectrum has fallen `after` seconds on from its loudest 50 ms near
  // `t`: a crash that rings keeps it up, a short "tss" cut by the next drum does not.
  double FallDb(double t, double after) const {
    double peak = -1e9;
    for (double u = t - 0.06; u <= t + 0.1; u += kStep) peak = std::max(peak, LevelDb(u, 0.05));
    return peak - LevelDb(t + after, 0.05);
  }
  // The strongest hit within `window` seconds of `t`, and where it starts.
  std::pair<double, double> StrongestHitNear(double t, double window) const {
    std::pair<double, double> best{-1e9, t};
    for (double u = t - window; u <= t + window + 1e-9; u += kStep)
      best = std::max(best, std::pair{HitDb(u), u});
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

// Level of one side (0 = left, 1 = right) in dB full scale over a stretch.
inline double SideRmsDb(const StereoPcm& pcm, int side, double from = 0, double to = 1e9) {
  const auto& x = side == 0 ? pcm.left : pcm.right;
  const size_t first = static_cast<size_t>(std::max(0.0, from) * pcm.rate);
  const size_t last = std::min(x.size(), static_cast<size_t>(std::max(0.0, to) * pcm.rate));
  double s = 1e-20;
  for (size_t i = first; i < last; ++i) s += double(x[i]) * x[i];
  return 10 * std::log10(s / static_cast<double>(last > first ? last - first : 1));
}

// Pitch-class profile (C = 0 ... B = 11) of what sounds between 80 Hz and 2 kHz: the chords
// and the tune. Only the spectrum's peaks count, by how far they stand above their
// surroundings, so drums, hiss and a mixer's aliasing (which spread over every pitch) leave
// it alone; magnitudes, so the loudest note does not drown the rest.
inline std::array<double, 12> Chroma(const StereoPcm& pcm, double from, double to) {
  constexpr size_t kSize = 16384, kAround = 24;
  const auto power = PowerSpectrum(pcm, from, to, kSize);
  std::array<double, 12> c{};
  for (size_t k = kAround; k + kAround < power.size(); ++k) {
    const double f = static_cast<double>(k) * pcm.rate / static_cast<double>(kSize);
    if (f < 80 || f > 2000) continue;
    if (power[k] < power[k - 1] || power[k] < power[k + 1]) continue;
    double around = 0;
    for (size_t j = k - kAround; j <= k + kAround; ++j) around += power[j];
    around /= 2 * kAround + 1;
    if (power[k] < 4 * around) continue;
    const long midi = std::lround(69 + 12 * std::log2(f / 440.0));
    c[static_cast<size_t>(midi % 12)] += std::sqrt(power[k]) - std::sqrt(around);
  }
  return c;
}

inline double Cosine(const std::array<double, 12>& a, const std::array<double, 12>& b) {
  double ab = 0, aa = 1e-30, bb = 1e-30;
  for (size_t i = 0; i < 12; ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return ab / std::sqrt(aa * bb);
}

// How alike two passages sound in harmony, bar against bar: the mean chroma cosine of
// `bars` bars of `bar` seconds from `a` and from `b`. Two passages on one chord sequence
// come close to 1 whatever their tunes.
inline double BarChromaSimilarity(const StereoPcm& pcm, double a, double b, double bar, int bars) {
  double sum = 0;
  for (int i = 0; i < bars; ++i)
    sum += Cosine(Chroma(pcm, a + i * bar, a + (i + 1) * bar), Chroma(pcm, b + i * bar, b + (i + 1) * bar));
  return sum / bars;
}

namespace detail {

struct Biquad {
  double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
  double operator()(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

}  // namespace detail

// Integrated loudness in LUFS as ITU-R BS.1770 has it (K-weighting, 400 ms blocks every
// 100 ms, the absolute and the relative gate), for 48 kHz sound; NaN at other rates.
inline double IntegratedLoudness(const StereoPcm& pcm) {
  if (pcm.rate != 48000) return std::nan("");
  std::vector<double> sq[2];
  for (int side = 0; side < 2; ++side) {
    detail::Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                         0.73248077421585};
    detail::Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    const auto& x = side == 0 ? pcm.left : pcm.right;
    sq[side].resize(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      const double k = highPass(shelf(x[i]));
      sq[side][i] = k * k;
    }
  }
  const size_t block = 19200, step = 4800;
  std::vector<double> z;
  for (size_t at = 0; at + block <= pcm.left.size(); at += step) {
    double s = 0;
    for (size_t i = at; i < at + block; ++i) s += sq[0][i] + sq[1][i];
    z.push_back(s / block);
  }
  auto lufs = [](double power) { return -0.691 + 10 * std::log10(power); };
  auto gatedMean = [&](double gate) {
    double s = 0;
    size_t n = 0;
    for (double v : z)
      if (lufs(v) > gate) s += v, ++n;
    return n ? s / static_cast<double>(n) : 1e-20;
  };
  return lufs(gatedMean(lufs(gatedMean(-70)) - 10));
}

// True peak in dBFS: the largest magnitude of either side between its samples too, found
// with four times oversampling through a windowed sinc.
inline double TruePeakDb(const StereoPcm& pcm) {
  constexpr int kFactor = 4, kTaps = 12;  // taps each side of a point
  double peak = 1e-9;
  for (const auto* x : {&pcm.left, &pcm.right}) {
    for (size_t i = kTaps; i + kTaps < x->size(); ++i) {
      peak = std::max(peak, double(std::fabs((*x)[i])));
      if (std::max(std::fabs((*x)[i]), std::fabs((*x)[i + 1])) < 0.5f)
        continue;  // far below any peak that matters
      for (int phase = 1; phase < kFactor; ++phase) {
        const double frac = static_cast<double>(phase) / kFactor;
        double v = 0;
        for (int k = -kTaps + 1; k <= kTaps; ++k) {
          const double d = k - frac, pd = 3.14159265358979323846 * d;
          const double w = 0.5 + 0.5 * std::cos(pd / kTaps);
          v += (*x)[i + static_cast<size_t>(k + kTaps) - kTaps] * std::sin(pd) / pd * w;
        }
        peak = std::max(peak, std::fabs(v));
      }
    }
  }
  return 20 * std::log10(peak);
}

// Samples at full scale beside another at full scale on the same side: what a clip leaves.
inline size_t ClippedSamples(const StereoPcm& pcm) {
  size_t n = 0;
  for (const auto* x : {&pcm.left, &pcm.right})
    for (size_t i = 1; i < x->size(); ++i) {
      auto full = [](float v) { return v >= 32767.0f / 32768 || v <= -1.0f; };
      if (full((*x)[i]) && full((*x)[i - 1])) ++n;
    }
  return n;
}

}  // namespace song
