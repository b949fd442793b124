#pragma once
#include <cstdint>

namespace pc {

// The SB Pro's output low-pass, in the path of everything its DSP plays while mixer register
// 0Eh bit 5 is clear, as it is after a reset. Creative documents the switch but gives no
// corner for this filter; we take 3.2 kHz, the corner of the card's documented input filter
// at its lower setting, as a second-order Butterworth. State carries over from one piece of
// sound to the next, as the analogue filter's does.
class SbProOutputFilter {
 public:
  static constexpr double kCornerHz = 3200;

  // Filters `frames` interleaved frames of `channels` (1 or 2) in place, played at `rate` Hz.
  // A change of rate or channel count starts the filter afresh.
  void Apply(int16_t* samples, int frames, int channels, double rate);

 private:
  void Design(double rate);

  double rate_ = 0;
  int channels_ = 0;
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_[2] = {0, 0}, z2_[2] = {0, 0};
};

}  // namespace pc
