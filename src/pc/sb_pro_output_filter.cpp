#include "pc/sb_pro_output_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace pc {

namespace {

// Where the numerator matches the analogue curve, as a share of the Nyquist frequency.
constexpr double kMatchedShare = 0.87;

double AnalogPower(double hz, double corner) { return 1 / (1 + std::pow(hz / corner, 4)); }

// |1 + a1 z^-1 + a2 z^-2|^2 at angle w.
double DenominatorPower(double a1, double a2, double w) {
  std::complex<double> z = std::polar(1.0, -w);
  return std::norm(1.0 + a1 * z + a2 * z * z);
}

}  // namespace

SbProOutputFilter::Coefficients SbProOutputFilter::Design(double rate) {
  // Below about 7 kHz of sample rate the corner would pass half the rate; the filter then
  // sits just under it.
  const double corner = std::min(kCornerHz, 0.45 * rate);
  const double w0 = 2 * std::numbers::pi * corner / rate;
  const double zeta = 1 / std::numbers::sqrt2;  // Butterworth: Q = 1/sqrt(2)
  Coefficients k;
  k.a1 = -2 * std::exp(-zeta * w0) * std::cos(std::sqrt(1 - zeta * zeta) * w0);
  k.a2 = std::exp(-2 * zeta * w0);
  // b0 + b1 = s makes the gain 1 at 0 Hz; |b0 + b1 z^-1|^2 = t at the matched frequency.
  const double s = std::sqrt(DenominatorPower(k.a1, k.a2, 0));
  const double w1 = kMatchedShare * std::numbers::pi;
  const double t = DenominatorPower(k.a1, k.a2, w1) * AnalogPower(w1 * rate / (2 * std::numbers::pi), corner);
  const double c = std::cos(w1);
  const double qa = 2 - 2 * c, qb = 2 * s * (c - 1), qc = s * s - t;
  k.b0 = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  k.b1 = s - k.b0;
  return k;
}

// Direct form I: each output waits on the one before through one multiply and one add, the
// rest is computed beside it. The history lives in locals, the channels side by side.
inline int16_t SbProOutputFilter::Section::Step(const Coefficients& k, int16_t in) {
  const double x = in;
  const double y = (k.b0 * x + k.b1 * x1 - k.a2 * y2) - k.a1 * y1;
  x1 = x;
  y2 = y1;
  y1 = y;
  // Rounded half up: the clamped level plus an offset that keeps it positive, truncated.
  return int16_t(int(std::clamp(y, -32768.0, 32767.0) + 32768.5) - 32768);
}

void SbProOutputFilter::Apply(int16_t* samples, int frames, int channels, double rate) {
  if (rate != rate_ || channels != channels_) {
    rate_ = rate;
    channels_ = channels;
    k_ = Design(rate);
    history_[0] = history_[1] = Section{};
  }
  const Coefficients k = k_;
  Section left = history_[0], right = history_[1];
  if (channels == 2) {
    for (int f = 0; f < frames; ++f) {
      samples[2 * f] = left.Step(k, samples[2 * f]);
      samples[2 * f + 1] = right.Step(k, samples[2 * f + 1]);
    }
  } else {
    for (int f = 0; f < frames; ++f) samples[f] = left.Step(k, samples[f]);
  }
  history_[0] = left;
  history_[1] = right;
}

}  // namespace pc
