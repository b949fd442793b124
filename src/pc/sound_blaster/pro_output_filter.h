#pragma once
#include <cstdint>

namespace pc {

// The SB Pro's output low-pass, in the path of everything its DSP plays while mixer register
// 0Eh bit 5 is clear, as it is after a reset. Creative documents the switch but gives no
// corner for this filter; we take 3.2 kHz, the corner of the card's documented input filter
// at its lower setting, as a second-order analogue Butterworth. State carries over from one
// piece of sound to the next, as the analogue filter's does.
//
// The digital filter follows the analogue curve up to the card's Nyquist frequency: its poles
// are the analogue poles mapped by z = e^(sT), and its two numerator terms make it whole at
// 0 Hz and as loud as the analogue filter at 87 % of the Nyquist frequency. Below 90 % of the
// Nyquist frequency it is within 0.45 dB of the analogue curve at any rate. (The bilinear
// transform at the card's rate would squeeze the whole curve below the Nyquist frequency:
// at 22 kHz, -16.8 dB at 6.4 kHz where the analogue filter gives -12.3.)
class SbProOutputFilter {
 public:
  static constexpr double kCornerHz = 3200;

  // Filters `frames` interleaved frames of `channels` (1 or 2) in place, played at `rate` Hz.
  // A change of rate or channel count starts the filter afresh.
  void Apply(int16_t* samples, int frames, int channels, double rate);

 private:
  struct Coefficients {
    double b0 = 1, b1 = 0, a1 = 0, a2 = 0;
  };
  static Coefficients Design(double rate);
  // One channel's history: the last input and the last two outputs.
  struct Section {
    double x1 = 0, y1 = 0, y2 = 0;
    int16_t Step(const Coefficients& k, int16_t in);
  };

  static void StereoPass(int16_t* samples, int frames, const Coefficients& k, Section& left, Section& right);

  double rate_ = 0;
  int channels_ = 0;
  Coefficients k_;
  Section history_[2];
};

}  // namespace pc
