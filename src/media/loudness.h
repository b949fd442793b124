#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

// The loudness of 48 kHz stereo sound as EBU R128 measures it (ITU-R BS.1770): K-weighted
// mean square over 400 ms blocks every 100 ms, gated at -70 LUFS and 10 LU below the
// blocks' own loudness; and its true peak, the largest sample of the sound upsampled four
// times.
class LoudnessMeter {
 public:
  LoudnessMeter();
  void Add(const std::vector<int16_t>& interleaved);
  // LUFS; -inf for sound with no block above the absolute gate.
  double IntegratedLufs() const;
  // dBTP (relative to full scale); -inf for silence.
  double TruePeakDb() const;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double Run(double x) {
      double y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
  };
  Biquad shelf_[2], high_pass_[2];
  double block_sum_ = 0;            // the K-weighted squares of the current 100 ms step
  int in_step_ = 0;                 // frames in it
  std::vector<double> steps_;       // each 100 ms step's sum of squares (both channels)
  std::vector<double> history_[2];  // each channel's last samples, for the upsampler
  size_t history_at_ = 0;
  double peak_ = 0;
};

}  // namespace media
