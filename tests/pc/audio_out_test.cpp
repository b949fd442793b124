#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pc/audio_out.h"
#include "support/reference_resampler.h"

namespace {

using pc::AudioOut;
using pc::Nanoseconds;

// Two devices at once (one at the output's rate), with gaps, restarts and takes in between:
// the block resampler and its pass-through give the output frame by frame as it always was.
TEST(AudioOut, BlocksAndPassThroughMatchTheFrameByFrameResampler) {
  struct Push {
    int stream;
    double start_ms, rate;
    int channels, frames;
    double take_ms;  // after the push, take everything before this moment (0: nothing)
  };
  std::vector<Push> pushes = {
      {0, 0, 48000, 2, 480, 0},     {1, 0.3, 22050, 1, 300, 5},  {0, 10, 48000, 2, 480, 0},
      {1, 13.6, 22050, 1, 300, 12}, {0, 20, 48000, 1, 100, 0},   {0, 22.1, 48000, 2, 50, 21},
      {1, 40, 44100, 2, 441, 0},    {0, 30, 48000, 2, 7, 0},     {0, 60, 48000, 2, 960, 50},
      {1, 50, 44100, 2, 441, 55},   {1, 61, 11111, 1, 999, 100}, {0, 80, 48000, 2, 4800, 200},
  };
  // Then a second of steady blocks from both, each taken a little behind what is written, so
  // the mix fills its room and moves the part not yet taken to the front many times.
  for (int b = 0; b < 50; ++b) {
    pushes.push_back({1, 300 + 20.0 * b, 22050, 2, 441, 0});
    pushes.push_back({0, 300 + 20.0 * b, 48000, 1, 960, 300 + 20.0 * b - 7});
  }
  AudioOut out;
  AudioOut::Stream streams[2] = {AudioOut::Stream(out), AudioOut::Stream(out)};
  ReferenceOut reference[2];
  std::vector<int16_t> taken;
  uint32_t seed = 1;
  for (const Push& p : pushes) {
    std::vector<int16_t> samples(size_t(p.frames * p.channels));
    for (int16_t& s : samples) s = int16_t(seed = seed * 1103515245u + 12345u);
    Nanoseconds start = Nanoseconds(p.start_ms * 1e6);
    streams[p.stream].Push(start, p.rate, p.channels, samples.data(), p.frames);
    reference[p.stream].taken = out.taken();
    reference[p.stream].Push(start, p.rate, p.channels, samples.data(), p.frames);
    if (p.take_ms > 0) out.Take(AudioOut::FrameAt(Nanoseconds(p.take_ms * 1e6)), taken);
  }
  out.Take(out.written_end(), taken);
  ASSERT_EQ(taken.size(), size_t(out.taken()) * 2);
  for (size_t i = 0; i < taken.size(); ++i) {
    int32_t sum = 0;
    for (const ReferenceOut& r : reference) sum += i < r.mix.size() ? r.mix[i] : 0;
    ASSERT_EQ(taken[i], int16_t(std::clamp(sum, -32768, 32767))) << "sample " << i;
  }
}

// Long pushes at rates whose steps have every kind of binary tail: the positions, found run
// by run rather than added one by one, are the ones the added positions give.
TEST(AudioOut, LongPushesAtAnyRateMatchTheFrameByFrameResampler) {
  const double rates[] = {4000, 8000, 11025, 15151, 22050, 22222, 31250, 44100, 45454.5, 47999};
  for (double rate : rates) {
    SCOPED_TRACE(rate);
    AudioOut out;
    AudioOut::Stream stream(out);
    ReferenceOut reference;
    std::vector<int16_t> taken;
    uint32_t seed = 7;
    Nanoseconds start = 1234567;
    for (int frames : {20000, 3, 9001}) {
      std::vector<int16_t> samples(size_t(frames) * 2);
      for (int16_t& s : samples) s = int16_t(seed = seed * 1103515245u + 12345u);
      stream.Push(start, rate, 2, samples.data(), frames);
      reference.Push(start, rate, 2, samples.data(), frames);
      start += Nanoseconds(frames * 1e9 / rate);
    }
    out.Take(out.written_end(), taken);
    ASSERT_EQ(taken.size(), reference.mix.size());
    for (size_t i = 0; i < taken.size(); ++i)
      ASSERT_EQ(taken[i], int16_t(std::clamp(reference.mix[i], -32768, 32767))) << "sample " << i;
  }
}

}  // namespace
