#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/sound_blaster/pro_output_filter.h"

namespace {

// Stereo, both channels in one pass, is each channel through a filter of its own, sample for
// sample, across pieces of every length (the history carries over) and up to the clamp.
TEST(SbProOutputFilter, StereoIsEachChannelFilteredAlone) {
  for (double rate : {11025.0, 22050.0, 44100.0}) {
    SCOPED_TRACE(rate);
    pc::SbProOutputFilter stereo, left, right;
    uint32_t seed = 3;
    for (int frames : {1, 2, 7, 441, 1000, 3}) {
      const size_t n = static_cast<size_t>(frames);
      std::vector<int16_t> pairs(n * 2), l(n), r(n);
      for (int f = 0; f < frames; ++f) {
        seed = seed * 1103515245u + 12345u;
        // Square steps from rail to rail overshoot and meet the clamp; noise fills the rest.
        pairs[2 * size_t(f)] = l[size_t(f)] = f % 64 < 32 ? int16_t(32767) : int16_t(-32768);
        pairs[2 * size_t(f) + 1] = r[size_t(f)] = int16_t(seed >> 16);
      }
      stereo.Apply(pairs.data(), frames, 2, rate);
      left.Apply(l.data(), frames, 1, rate);
      right.Apply(r.data(), frames, 1, rate);
      for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(pairs[2 * size_t(f)], l[size_t(f)]) << frames << " frames, frame " << f;
        ASSERT_EQ(pairs[2 * size_t(f) + 1], r[size_t(f)]) << frames << " frames, frame " << f;
      }
    }
  }
}

}  // namespace
