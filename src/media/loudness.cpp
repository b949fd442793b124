#include "media/loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

constexpr int kRate = 48000;
constexpr int kStep = kRate / 10;        // 100 ms
constexpr int kStepsPerBlock = 4;        // 400 ms blocks
constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kRelativeGate = -10.0;  // LU below the gated blocks' loudness
constexpr int kPhases = 4, kTaps = 12;   // the true-peak upsampler: 4 x, 12 taps a phase
constexpr int kHalfTaps = kTaps / 2;

// A windowed sinc, kPhases phases of kTaps taps.
struct Upsampler {
  double taps[kPhases][kTaps];
  Upsampler() {
    for (int p = 0; p < kPhases; ++p)
      for (int k = 0; k < kTaps; ++k) {
        double t = (k - kHalfTaps + 1) - double(p) / kPhases;  // in input samples
        double sinc = t == 0 ? 1 : std::sin(M_PI * t) / (M_PI * t);
        double window = 0.5 + 0.5 * std::cos(M_PI * t / kHalfTaps);
        taps[p][k] = sinc * window;
      }
  }
};

double Lufs(double mean_square) { return -0.691 + 10 * std::log10(mean_square); }

}  // namespace

LoudnessMeter::LoudnessMeter() {
  // BS.1770's two stages at 48 kHz: a high shelf (the head), then a high-pass.
  for (auto& s : shelf_)
    s = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  for (auto& h : high_pass_) h = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  for (auto& h : history_) h.assign(2 * kTaps, 0.0);
}

void LoudnessMeter::Add(const std::vector<int16_t>& interleaved) {
  static const Upsampler up;
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    for (int c = 0; c < 2; ++c) {
      double x = interleaved[i + size_t(c)] / 32768.0;
      double k = high_pass_[c].Run(shelf_[c].Run(x));
      block_sum_ += k * k;
      // Twice over, so that the last kTaps samples always lie in a row.
      history_[c][history_at_] = history_[c][history_at_ + kTaps] = x;
    }
    history_at_ = (history_at_ + 1) % kTaps;
    for (int c = 0; c < 2; ++c) {
      const double* last = history_[c].data() + history_at_;  // oldest first
      for (int p = 0; p < kPhases; ++p) {
        double v = 0;
        for (int k = 0; k < kTaps; ++k) v += up.taps[p][k] * last[k];
        peak_ = std::max(peak_, std::abs(v));
      }
    }
    if (++in_step_ == kStep) {
      steps_.push_back(block_sum_);
      block_sum_ = 0;
      in_step_ = 0;
    }
  }
}

double LoudnessMeter::IntegratedLufs() const {
  std::vector<double> blocks;  // each block's mean square, both channels weighed 1
  for (size_t i = 0; i + kStepsPerBlock <= steps_.size(); ++i) {
    double sum = 0;
    for (int k = 0; k < kStepsPerBlock; ++k) sum += steps_[i + size_t(k)];
    blocks.push_back(sum / (kStep * kStepsPerBlock));
  }
  auto gated_mean = [&](double gate) {
    double sum = 0;
    int n = 0;
    for (double b : blocks)
      if (b > 0 && Lufs(b) > gate) {
        sum += b;
        ++n;
      }
    return n ? sum / n : 0.0;
  };
  double above_absolute = gated_mean(kAbsoluteGate);
  if (above_absolute <= 0) return -std::numeric_limits<double>::infinity();
  double gated = gated_mean(Lufs(above_absolute) + kRelativeGate);
  return gated > 0 ? Lufs(gated) : -std::numeric_limits<double>::infinity();
}

double LoudnessMeter::TruePeakDb() const {
  return peak_ > 0 ? 20 * std::log10(peak_) : -std::numeric_limits<double>::infinity();
}

}  // namespace media
