#include "pc/sb_pro_output_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc {

void SbProOutputFilter::Design(double rate) {
  // Below about 7 kHz of sample rate the corner would pass half the rate; the filter then
  // sits just under it.
  const double corner = std::min(kCornerHz, 0.45 * rate);
  const double w0 = 2 * std::numbers::pi * corner / rate;
  const double alpha = std::sin(w0) / std::numbers::sqrt2;  // Q = 1/sqrt(2)
  const double cosw = std::cos(w0);
  const double a0 = 1 + alpha;
  b0_ = (1 - cosw) / 2 / a0;
  b1_ = (1 - cosw) / a0;
  b2_ = b0_;
  a1_ = -2 * cosw / a0;
  a2_ = (1 - alpha) / a0;
}

void SbProOutputFilter::Apply(int16_t* samples, int frames, int channels, double rate) {
  if (rate != rate_ || channels != channels_) {
    rate_ = rate;
    channels_ = channels;
    Design(rate);
    z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0;
  }
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      int16_t& s = samples[f * channels + c];
      const double x = s;
      const double y = b0_ * x + z1_[c];
      z1_[c] = b1_ * x - a1_ * y + z2_[c];
      z2_[c] = b2_ * x - a2_ * y;
      s = int16_t(std::clamp(std::lround(y), -32768L, 32767L));
    }
  }
}

}  // namespace pc
