// Instrument recipes.  Pitched sounds are built so one cycle of the note C
// is a whole number of samples (32, or 128 for the bass): every partial is
// then an exact harmonic of the loop and loops close without clicks, and
// all instruments agree on tuning.  Drums are rendered at the rate C-3
// plays back on the Amiga clock, which is the note the score uses for them;
// hats use B-3, the fastest safe rate, to keep their top end.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace song {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2 * kPi;
constexpr double kPaula = 7093789.2;
constexpr double kDrumRate = kPaula / (2 * 214);  // C-3
constexpr double kMidRate = kPaula / (2 * 428);   // C-2
constexpr double kHatRate = kPaula / (2 * 113);   // B-3

struct Noise {
  uint32_t s;
  double operator()() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s / 2147483647.5 - 1.0;
  }
};

// Two leading zeros for the player, normalised body after them.
SampleData finish(std::vector<double> body, size_t loopStart = 0, size_t loopLen = 0, double peak = 0.97) {
  if (body.size() % 2) body.push_back(0.0);
  double m = 1e-9;
  for (double v : body) m = std::max(m, std::fabs(v));
  SampleData s;
  s.data.assign(2, 0);
  for (double v : body) {
    long q = std::lround(v / m * peak * 127.0);
    s.data.push_back(static_cast<int8_t>(std::clamp(q, -128L, 127L)));
  }
  if (loopLen) {
    s.loopStart = loopStart + 2;
    s.loopLen = loopLen;
  }
  return s;
}

// Short linear fade so one-shots end on silence rather than a step.
void fadeTail(std::vector<double>& b, double fraction) {
  size_t n = static_cast<size_t>(b.size() * fraction);
  for (size_t i = 0; i < n; ++i) b[b.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Windowed-sinc low-pass.  The Sound Blaster mixes at about 22 kHz, so whatever a sample holds
// above 11 kHz at the rate it is played folds back as fizz; cymbals are cut below that.
std::vector<double> lowPass(const std::vector<double>& b, double rate, double cutoff) {
  constexpr int kTaps = 31;
  double taps[2 * kTaps + 1], sum = 0;
  for (int i = -kTaps; i <= kTaps; ++i) {
    double x = kTau * cutoff / rate * i;
    double sinc = i == 0 ? 1.0 : std::sin(x) / x;
    double window = 0.42 + 0.5 * std::cos(kPi * i / kTaps) + 0.08 * std::cos(2 * kPi * i / kTaps);
    sum += taps[i + kTaps] = sinc * window;
  }
  std::vector<double> out(b.size(), 0.0);
  for (size_t n = 0; n < b.size(); ++n)
    for (int i = -kTaps; i <= kTaps; ++i) {
      long j = static_cast<long>(n) - i;
      if (j >= 0 && j < static_cast<long>(b.size()))
        out[n] += taps[i + kTaps] / sum * b[static_cast<size_t>(j)];
    }
  return out;
}

std::vector<double> kickBody() {
  size_t n = static_cast<size_t>(0.36 * kDrumRate);
  std::vector<double> b(n);
  double ph = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double f = 44 + 120 * std::exp(-t / 0.028);
    ph += kTau * f / kDrumRate;
    double v = std::sin(ph) * std::exp(-t / 0.17) + 0.35 * std::exp(-t / 0.003) * std::sin(3 * ph);
    b[i] = std::tanh(1.6 * v);
  }
  fadeTail(b, 0.15);
  return b;
}

// Inharmonic square bank, the usual recipe for a metallic wash.
std::vector<double> cymbalBody(double seconds, double decay, uint32_t seed) {
  size_t n = static_cast<size_t>(seconds * kDrumRate);
  std::vector<double> b(n);
  Noise rnd{seed};
  const double f[6] = {405, 602, 738, 1043, 1083, 1600};
  double lp = 0, prev = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double metal = 0;
    for (double fr : f) metal += std::sin(kTau * fr * 2.3 * t) > 0 ? 1 : -1;
    double x = 0.5 * rnd() + 0.08 * metal;
    double hp = x - prev;  // tilt towards the top end
    prev = x;
    lp += 0.6 * (hp - lp);
    double env = std::exp(-t / decay) * std::min(1.0, t / 0.002);
    b[i] = lp * env;
  }
  fadeTail(b, 0.2);
  return b;
}

SampleData kick() { return finish(kickBody()); }

SampleData snare() {
  size_t n = static_cast<size_t>(0.30 * kDrumRate);
  std::vector<double> b(n);
  Noise rnd{0x5EED0002};
  double lp = 0, prev = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    double tone = (std::sin(kTau * 182 * t) + 0.5 * std::sin(kTau * 331 * t)) * std::exp(-t / 0.035);
    double x = rnd();
    double hp = x - 0.7 * prev;
    prev = x;
    lp += 0.55 * (hp - lp);
    b[i] = 0.8 * tone + 0.75 * lp * std::exp(-t / 0.085) + 0.35 * hp * std::exp(-t / 0.05);
  }
  fadeTail(b, 0.2);
  return finish(b);
}

SampleData hat(double seconds, double decay, uint32_t seed) {
  size_t n = static_cast<size_t>(seconds * kHatRate);
  std::vector<double> b(n);
  Noise rnd{seed};
  double prev = 0, prev2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / kHatRate;
    double x = rnd();
    double hp = x - 2 * prev + prev2;  // second difference: only the hiss
    prev2 = prev;
    prev = x;
    b[i] = hp * std::exp(-t / decay);
  }
  b = lowPass(b, kHatRate, 9500);
  fadeTail(b, 0.2);
  return finish(b);
}

// A crash on a picture flash rings on under the music for a second or two, as a ride does.
SampleData crash() { return finish(cymbalBody(2.0, 0.7, 0x5EED0005)); }

// Section downbeats in a single drum channel need kick and cymbal at once.
SampleData kickCrash() {
  auto k = kickBody();
  auto c = cymbalBody(1.0, 0.30, 0x5EED0006);
  double kp = 0, cp = 0;
  for (double v : k) kp = std::max(kp, std::fabs(v));
  for (double v : c) cp = std::max(cp, std::fabs(v));
  for (size_t i = 0; i < c.size(); ++i) c[i] = 0.6 * c[i] / cp + (i < k.size() ? 0.8 * k[i] / kp : 0.0);
  return finish(c);
}

SampleData tom() {
  size_t n = static_cast<size_t>(0.40 * kDrumRate);
  std::vector<double> b(n);
  Noise rnd{0x5EED0007};
  double ph = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = i / kDrumRate;
    ph += kTau * (96 + 70 * std::exp(-t / 0.05)) / kDrumRate;
    b[i] = std::tanh(1.3 * std::sin(ph) * std::exp(-t / 0.17)) + 0.1 * rnd() * std::exp(-t / 0.01);
  }
  fadeTail(b, 0.15);
  return finish(b);
}

// Filtered saw: the cutoff closes over the first cycles, then the last
// cycles loop unchanged.
SampleData bass() {
  const int cycle = 128, attack = 40, loopCycles = 4;
  std::vector<double> b(cycle * (attack + loopCycles));
  for (size_t j = 0; j < b.size(); ++j) {
    double c = std::min<double>(static_cast<double>(j) / cycle, attack);
    double cutoff = 3.2 + 22 * std::exp(-c / 5.5);
    double amp = 0.78 + 0.22 * std::exp(-c / 7);
    double x = static_cast<double>(j % cycle) / cycle;
    double v = 0.6 * std::sin(kTau * x);
    for (int h = 1; h <= 40; ++h) v += std::sin(kTau * h * x) / h / (1 + std::pow(h / cutoff, 4));
    b[j] = amp * v;
  }
  return finish(b, static_cast<size_t>(cycle) * attack, static_cast<size_t>(cycle) * loopCycles);
}

// Pulse/saw blend; the pulse width sweeps once per loop so the sustain moves.
SampleData lead() {
  const int cycle = 32, attack = 8, loopCycles = 128;
  const double loop = cycle * loopCycles;
  std::vector<double> b(cycle * (attack + loopCycles));
  for (size_t j = 0; j < b.size(); ++j) {
    double c = static_cast<double>(j) / cycle;
    double w = 0.5 + 0.22 * std::sin(kTau * j / loop);
    double bright = c < attack ? 0.5 * (1 - c / attack) : 0.0;
    double amp = 1.0 + 0.25 * (c < attack ? 1 - c / attack : 0.0);
    double x = static_cast<double>(j % cycle) / cycle;
    double v = 0;
    for (int h = 1; h <= 12; ++h) {
      double roll = 1 / (1 + std::pow(h / (11.0 + 6 * bright), 2));
      double saw = std::sin(kTau * h * x) / h;
      double pulse = (std::sin(kTau * h * x) - std::sin(kTau * h * (x - w))) / h;
      v += roll * (0.45 * saw + 0.55 * pulse);
    }
    b[j] = amp * v;
  }
  return finish(b, static_cast<size_t>(cycle) * attack, static_cast<size_t>(loop));
}

// Soft flute: few harmonics, a breathy onset, steady loop.
SampleData flute() {
  const int cycle = 32, attack = 16, loopCycles = 64;
  std::vector<double> b(cycle * (attack + loopCycles));
  Noise rnd{0x5EED000B};
  for (size_t j = 0; j < b.size(); ++j) {
    double c = static_cast<double>(j) / cycle;
    double x = static_cast<double>(j % cycle) / cycle;
    double v = std::sin(kTau * x) + 0.42 * std::sin(kTau * 2 * x + 0.5) + 0.3 * std::sin(kTau * 3 * x + 1.1) +
               0.2 * std::sin(kTau * 4 * x) + 0.14 * std::sin(kTau * 5 * x + 2.0) +
               0.1 * std::sin(kTau * 6 * x + 0.3) + 0.07 * std::sin(kTau * 7 * x + 1.7) +
               0.05 * std::sin(kTau * 8 * x + 0.9);
    double breath = c < attack ? 0.35 * rnd() * (1 - c / attack) : 0.0;
    double amp = c < 4 ? c / 4 : 1.0;
    b[j] = amp * v + breath;
  }
  return finish(b, static_cast<size_t>(cycle) * attack, static_cast<size_t>(cycle) * loopCycles);
}

// Plucked string by partials that die away faster the higher they are.
SampleData pluck() {
  std::vector<double> b(8192);
  Noise rnd{0x5EED0009};
  double phase[13];
  for (double& p : phase) p = kPi * rnd();
  for (size_t j = 0; j < b.size(); ++j) {
    double t = j / kMidRate;
    double x = static_cast<double>(j % 32) / 32;
    double v = 0;
    for (int h = 1; h <= 12; ++h)
      v += std::pow(h, -0.8) * std::exp(-t * (1 + 0.2 * (h - 1)) / 0.42) * std::sin(kTau * h * x + phase[h]);
    b[j] = v * std::min(1.0, j / 6.0);
  }
  fadeTail(b, 0.1);
  return finish(b);
}

// Electric-piano style bell: FM with a decaying index plus a short chime.
SampleData bell() {
  std::vector<double> b(10240);
  for (size_t j = 0; j < b.size(); ++j) {
    double t = j / kMidRate;
    double x = kTau * static_cast<double>(j % 32) / 32;
    double index = 3.2 * std::exp(-t / 0.25) + 0.8;
    double v = std::exp(-t / 0.75) * std::sin(x + index * std::sin(x));
    v += 0.3 * std::exp(-t / 0.12) * std::sin(4 * x) + 0.15 * std::exp(-t / 0.06) * std::sin(7 * x);
    b[j] = v * std::min(1.0, j / 8.0);
  }
  fadeTail(b, 0.1);
  return finish(b);
}

// Whole chords in one looping sample.  The loop holds 512 cycles of the
// root; each voice is an integer number of cycles in it, so detuned copies
// beat slowly but the loop still closes exactly.
SampleData pad(const std::vector<int>& intervals, uint32_t seed) {
  const int loop = 16384, rootCycles = 512;
  std::vector<double> b(loop, 0.0);
  Noise rnd{seed};
  struct Partial {
    int k;
    double amp, phase;
  };
  std::vector<Partial> parts;
  for (int semis : intervals) {
    int cycles = static_cast<int>(std::lround(rootCycles * std::pow(2.0, semis / 12.0)));
    for (int detune : {-1, 0, 1})
      for (int h = 1; h <= 12 && h * (cycles + 1) < loop / 2; ++h)
        parts.push_back({h * (cycles + detune), std::pow(h, -1.1) / 3, kTau * rnd()});
  }
  parts.push_back({rootCycles / 2, 0.45, 0.0});
  for (const auto& p : parts)
    for (int j = 0; j < loop; ++j) b[j] += p.amp * std::sin(kTau * p.k * j / loop + p.phase);
  return finish(b, 0, loop);
}

}  // namespace

SampleData synthesize(const std::string& recipe) {
  static const std::map<std::string, std::function<SampleData()>> recipes = {
      {"kick", kick},
      {"snare", snare},
      {"hat", [] { return hat(0.10, 0.022, 0x5EED0003); }},
      {"openhat", [] { return hat(0.35, 0.11, 0x5EED0004); }},
      {"crash", crash},
      {"kickcrash", kickCrash},
      {"tom", tom},
      {"bass", bass},
      {"lead", lead},
      {"flute", flute},
      {"pluck", pluck},
      {"bell", bell},
      {"pad_maj",
       [] {
         return pad({0, 4, 7}, 0x5EED0101);
       }},
      {"pad_min",
       [] {
         return pad({0, 3, 7}, 0x5EED0102);
       }},
      {"pad_maj7",
       [] {
         return pad({0, 4, 7, 11}, 0x5EED0103);
       }},
      {"pad_min7",
       [] {
         return pad({0, 3, 7, 10}, 0x5EED0104);
       }},
  };
  auto it = recipes.find(recipe);
  if (it == recipes.end()) throw ScoreError("no instrument recipe called '" + recipe + "'");
  return it->second();
}

}  // namespace song
