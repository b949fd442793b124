/*
 * Turns unevenly timed level writes into evenly spaced samples, each Write filling the gap since
 * the last one, with positions counted from run_start_ so rounding does not build up.
 */
#include "pc/sound_blaster/direct_dac.h"

#include <algorithm>
#include <cmath>

namespace pc {

Nanoseconds SbDirectDac::SampleTime(int64_t n) const {
  return run_start_ + Nanoseconds(std::llround(double(n) * double(kSecond) / kRate));
}

Nanoseconds SbDirectDac::Write(Nanoseconds now, int16_t level, std::vector<int16_t>& out) {
  out.clear();
  const Nanoseconds start = SampleTime(rendered_);
  if (holding_) {
    const Nanoseconds until = std::min(now, last_write_ + kLongestHold);
    // Every sample whose moment has come before `until` plays the held level.
    const auto end = int64_t(std::ceil(double(until - run_start_) * kRate / double(kSecond)));
    // With rendered_ 0 and 1 ms held, end is ceil(44.1) = 45: samples 0 to 44 are made.
    if (end > rendered_) out.assign(size_t(end - rendered_), level_);
    rendered_ = std::max(rendered_, end);
  }
  if (!holding_ || now - last_write_ > kLongestHold) {
    run_start_ = now;
    rendered_ = 0;
  }
  holding_ = true;
  last_write_ = now;
  level_ = level;
  return start;
}

}  // namespace pc
