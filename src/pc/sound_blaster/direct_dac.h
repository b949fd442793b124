#pragma once
#include <cstdint>
#include <vector>

#include "pc/clock.h"

namespace pc {

// The DSP's DAC as a program drives it with command 10h: each byte sets the output level and
// the program times the next one itself; the DAC holds the level until then. The held levels
// are rendered as samples at a fixed rate, from one write to the next.
class SbDirectDac {
 public:
  static constexpr double kRate = 44100;
  // A level held longer than this means the program has stopped writing: it is rendered no
  // further (a held level is silent to the ear), and the next write begins a new run.
  static constexpr Nanoseconds kLongestHold = 20 * kMillisecond;

  // Renders the level held since the previous write up to `now` into `out` (mono), then holds
  // `level`. Returns the machine time of out's first sample.
  Nanoseconds Write(Nanoseconds now, int16_t level, std::vector<int16_t>& out);

 private:
  Nanoseconds SampleTime(int64_t n) const;

  bool holding_ = false;
  int16_t level_ = 0;
  Nanoseconds last_write_ = 0;
  Nanoseconds run_start_ = 0;  // machine time of the run's first sample
  int64_t rendered_ = 0;       // samples of the run rendered so far
};

}  // namespace pc
