// Double-buffered output through every model: a callback refills each half with the next
// values of a counter, and the card must play exactly that sequence at its own rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pc/runtime.h"
#include "sb/sb_output.h"
#include "sb_fixture.h"

namespace {

using sbtest::Card;
using sbtest::CardMachine;
using sbtest::Model;

// The program side: the buffer, which half is due, and the counter.
pc::FarPtr Buffer;
uint16_t HalfBytes;
int NextHalf;
uint32_t Counter;

void FillHalf(int half) {
  uint8_t* p = rtl::Bytes(Buffer) + half * HalfBytes;
  if (SbConfig.SixteenBit) {
    for (int i = 0; i < HalfBytes / 2; ++i, ++Counter) {
      p[2 * i] = uint8_t(Counter);
      p[2 * i + 1] = uint8_t(Counter >> 8);
    }
  } else {
    for (int i = 0; i < HalfBytes; ++i, ++Counter) p[i] = uint8_t(Counter);
  }
}

// Called once the card has played a half: that half gets the next values.
void RefillPlayedHalf() {
  FillHalf(NextHalf);
  NextHalf ^= 1;
}

int16_t Expected(uint32_t k, bool sixteen) {
  return sixteen ? int16_t(uint16_t(k)) : int16_t((int(uint8_t(k)) - 128) * 256);
}

// A buffer of `bytes` that no DMA page boundary cuts (64 KiB; 128 KiB for words).
pc::FarPtr DmaBufferOf(uint32_t bytes, bool words) {
  uint32_t boundary = words ? 0x20000 : 0x10000;
  uint32_t start = rtl::GetMem(2 * bytes + 16).Linear();
  start = (start + 1) & ~1u;
  if (start / boundary != (start + bytes - 1) / boundary) start = (start + bytes - 1) / boundary * boundary;
  return pc::FarPtr::FromLinear(start);
}

TEST(SoundBlasterOutput, EveryModelPlaysTheBuffersHalvesInOrderAtItsRate) {
  struct Case {
    const char* name;
    Model model;
    uint8_t major, minor;
    uint8_t stereo, sixteen;
    double frame_rate;
  };
  for (const Case& c : {
           Case{"sb1", Model::Sb1, 0, 0, 0, 0, 1e6 / 45},
           Case{"dsp 2.00", Model::Sb1, 2, 0, 0, 0, 1e6 / 45},
           Case{"sb2", Model::Sb2, 0, 0, 0, 0, 1e6 / 45},
           Case{"sbpro1", Model::SbPro1, 0, 0, 1, 0, 1e6 / 22 / 2},
           Case{"sbpro2", Model::SbPro2, 0, 0, 1, 0, 1e6 / 22 / 2},
           Case{"sb16 16-bit stereo", Model::Sb16, 0, 0, 1, 1, 1e6 / 45},
           Case{"sb16 8-bit mono", Model::Sb16, 0, 0, 0, 0, 1e6 / 45},
       }) {
    SCOPED_TRACE(c.name);
    CardMachine m(Card(c.model, 5, 3, 6, c.major, c.minor));
    ASSERT_TRUE(SbDetect(1));
    DetectIrqDma();
    ASSERT_EQ(SbConfig.Irq, 5);
    m.played.clear();  // the probe's byte
    // The Pro's output filter would smooth the samples compared below.
    if (c.model == Model::SbPro1 || c.model == Model::SbPro2) MixerWrite(0x0E, 0x20);
    SbConfig.Stereo = c.stereo;
    SbConfig.SixteenBit = c.sixteen;
    const int channels = c.stereo ? 2 : 1;
    HalfBytes = uint16_t(441 * channels * (c.sixteen ? 2 : 1));
    Buffer = DmaBufferOf(2u * HalfBytes, c.sixteen);
    Counter = 0;
    NextHalf = 0;
    FillHalf(0);
    FillHalf(1);
    uint16_t rate = 22050;
    SbStartOutput(Buffer, HalfBytes, rate, RefillPlayedHalf);
    const pc::Nanoseconds start = m->clock().now();
    m->RunUntil(start + pc::kSecond);
    SbStopOutput();
    DspResetPulse();

    ASSERT_FALSE(m.played.empty());
    uint32_t k = 0;
    double frames = 0;
    for (size_t j = 0; j < m.played.size(); ++j) {
      const sbtest::Pcm& p = m.played[j];
      ASSERT_EQ(p.channels, channels) << j;
      ASSERT_NEAR(p.rate, c.frame_rate, 1e-6) << j;
      for (int16_t s : p.samples) ASSERT_EQ(s, Expected(k++, c.sixteen)) << "sample " << k - 1;
      // Each piece starts where the one before ended (the DSP 1's restarts cost the time its
      // DSP takes three command bytes in).
      if (j > 0) {
        const sbtest::Pcm& q = m.played[j - 1];
        double end = double(q.start) + double(q.samples.size()) / channels / q.rate * 1e9;
        EXPECT_NEAR(double(p.start) - end, 0, 40e3) << j;
      }
      frames += double(p.samples.size()) / channels;
    }
    // A second of sound, less the part of a block still playing at the stop.
    EXPECT_NEAR(frames / c.frame_rate, 1.0, 0.021);
    EXPECT_GT(m->audio().written_end(), 47000);
  }
}

}  // namespace
