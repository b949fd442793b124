// The mixer: steps, gains, sample ends and loops, the six converters, the double buffer.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mod_builder.h"
#include "modplay/mixer.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"

namespace modtest {
namespace {

// The hardware class caps what a request can get. Class 4 keeps 16-bit stereo, class 3 falls back
// to 8 bits, classes 1 and 2 also lose stereo. Rates are held to 4000..44100, so 3999 becomes 4000
// and 50000 becomes 44100. Class 3 at 44100 drops to 22050 when stereo is asked for but keeps
// 44100 in mono. A nonzero stereo request such as 7 is stored as 1.
TEST(OutputFormat, ByDspClassAndRequest) {
  struct Case {
    uint8_t dsp_class;
    uint16_t rate;
    uint8_t stereo, sixteen;
    uint16_t mix_rate;
    uint8_t stereo_out, sixteen_out;
  };
  const Case cases[] = {
      {4, 22050, 1, 1, 22050, 1, 1}, {3, 22050, 1, 1, 22050, 1, 0}, {2, 22050, 1, 1, 22050, 0, 0},
      {1, 22050, 1, 1, 22050, 0, 0}, {4, 3999, 0, 0, 4000, 0, 0},   {1, 50000, 0, 0, 44100, 0, 0},
      {3, 44100, 1, 0, 22050, 1, 0}, {3, 44100, 0, 1, 44100, 0, 0}, {4, 44100, 0, 1, 44100, 0, 1},
      {4, 11025, 7, 0, 11025, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << int(c.dsp_class) << " rate " << c.rate);
    // Starts from a rate and flags that no case expects as its result.
    ResetPlayerSettings(0, 9, 9);
    SetOutputFormat(c.dsp_class, c.rate, c.stereo, c.sixteen);
    EXPECT_EQ(OutputDevice, 1);
    EXPECT_EQ(CrossFeed, 1);
    EXPECT_EQ(MixRate, c.mix_rate);
    EXPECT_EQ(StereoOutput, c.stereo_out);
    EXPECT_EQ(SixteenBitOutput, c.sixteen_out);
  }
}

// A block is a fiftieth of a second: 22050 / 50 = 441 frames, 4000 / 50 = 80. The half length is
// in bytes, doubled once for stereo and once for 16 bits, so 441 frames make 441, 882 or 1764. The
// step constant goes down as the rate goes up: 40197 at 22050, half that, rounded down, at 44100.
TEST(BlockGeometry, ByRateAndFormat) {
  struct Case {
    uint16_t rate;
    uint8_t stereo, sixteen;
    uint32_t step_constant;
    uint16_t frames, half;
  };
  const Case cases[] = {
      {22050, 0, 0, 40197, 441, 441},  {22050, 1, 0, 40197, 441, 882},  {22050, 0, 1, 40197, 441, 882},
      {22050, 1, 1, 40197, 441, 1764}, {44100, 1, 1, 20098, 882, 3528}, {4000, 0, 0, 221590, 80, 80},
  };
  for (const Case& c : cases) {
    SetBlockGeometry(c.rate, c.stereo, c.sixteen);
    EXPECT_EQ(StepConstant, c.step_constant) << c.rate;
    EXPECT_EQ(FramesPerBlock, c.frames) << c.rate;
    EXPECT_EQ(HalfLength, c.half) << c.rate;
  }
}

// One channel on a sample whose bytes the test sets, mixed on its own.
class VoiceTest : public ::testing::Test {
 public:
  // Leaves a mono 8-bit block of 441 frames with StepConstant 40197, the figure the periods in the
  // tests below are worked out from. The channel records and the mix buffer are globals that
  // outlive a test, so both are cleared here.
  VoiceTest() {
    ResetPlayerSettings();
    SetBlockGeometry(22050, 0, 0);
    sample = rtl::GetMem(65536);
    module.ChannelCount = 4;
    module.MixVolumeLeft = module.MixVolumeRight = 256;  // gain = channel volume
    // MixVoice and MixAllChannels are given no module, so they have to find the fixture's one
    // through this global.
    PlayerModule = &module;
    for (ChannelRecord& c : ChannelState) c = ChannelRecord{};
    std::fill(std::begin(MixBuffer), std::end(MixBuffer), int16_t(0));
  }
  // Channels count from 1 here, while ChannelState is indexed from 0. The whole record is reset on
  // each call, so a test must set Position, Fraction and the loop fields after it, through the
  // returned reference. EndOffset is exclusive: the byte at that offset is not played.
  ChannelRecord& Voice(int c, uint16_t period, uint16_t end, uint8_t volume = 1) {
    ChannelRecord& ch = ChannelState[c - 1];
    ch = ChannelRecord{};
    ch.Active = 1;
    ch.Period = period;
    ch.SampleData = sample;
    ch.EndOffset = end;
    ch.Volume = volume;
    return ch;
  }
  int8_t* Bytes() { return rtl::As<int8_t>(sample); }
  // The mix buffer interleaves left and right words, so the left side is at the even indexes.
  std::vector<int> Left(int frames) {
    std::vector<int> out;
    out.reserve(size_t(frames));
    for (int f = 0; f < frames; ++f) out.push_back(MixBuffer[2 * f]);
    return out;
  }

  test::MachineUnderTest machine;
  ModuleInfo module{};
  pc::FarPtr sample;
};

// The quotient is cut, not rounded: 40197 / 428 is 93.9 and gives 93. Over 441 frames that is
// 41013 in 8.8, so the voice ends at byte 160 with fraction 53. The end offset of 60000 is far
// beyond all three runs, so neither an end nor a loop disturbs the sum.
TEST_F(VoiceTest, StepIsStepConstantOverPeriodIn8Point8) {
  struct Case {
    uint16_t period, step;
  };
  for (Case c : {Case{428, 93}, Case{113, 355}, Case{856, 46}}) {
    ChannelRecord& ch = Voice(1, c.period, 60000);
    MixVoice(1, 1);
    uint32_t advanced = 441u * c.step;
    EXPECT_EQ(StepConstant / c.period, c.step);
    EXPECT_EQ(ch.Position, advanced >> 8) << c.period;
    EXPECT_EQ(ch.Fraction, advanced & 0xFF) << c.period;
    EXPECT_EQ(ch.Active, 1);
  }
}

// At 4000 Hz the constant is 221590. Divided by 3 it gives 73863, which does not fit in a 16-bit
// step, and period 0 could not be divided by at all; divided by 4 it gives 55397. The limit
// applies to the step only, and the record's Period must stay as it was written.
TEST_F(VoiceTest, PeriodsTooSmallForTheStepPlayAtTheHighestStep) {
  SetBlockGeometry(4000, 0, 0);
  const uint32_t highest = 221590 / 4;  // period 4: the smallest that keeps 16 bits
  for (uint16_t period : {0, 1, 3, 4}) {
    ChannelRecord& ch = Voice(1, period, 65534);
    MixVoice(1, 1);
    uint32_t advanced = 80u * highest;
    EXPECT_EQ(ch.Position, uint16_t(advanced >> 8)) << period;
    EXPECT_EQ(ch.Period, period) << "the channel keeps its own period";
  }
}

// SetChannelPanning replaces the fixture's mix volumes of 256 according to channel count and
// stereo, otherwise volume 64 would give a gain of 64 in every case. The bytes -128 and 127 are
// the extremes of a sample, and even at gain 125 their products fit in 16 bits.
TEST_F(VoiceTest, GainFromVolumeAndMixVolume) {
  struct Case {
    int channels;
    uint8_t stereo;
    int gain;
  };
  const Case cases[] = {{4, 0, 61}, {4, 1, 125}, {6, 0, 40}, {6, 1, 82}, {8, 0, 29}, {8, 1, 61}};
  Bytes()[0] = -128;
  Bytes()[1] = 127;
  for (const Case& c : cases) {
    StereoOutput = c.stereo;
    module.ChannelCount = uint8_t(c.channels);
    SetChannelPanning(module);
    // Mixing adds to what is in the buffer, so the last case's two left words must go first.
    MixBuffer[0] = MixBuffer[2] = 0;
    Voice(1, 40197 / 256, 2, 64);  // step 1.0
    MixVoice(1, 1);
    EXPECT_EQ(Left(2), (std::vector<int>{-128 * c.gain, 127 * c.gain})) << c.channels;
  }
}

// At a step of exactly 256 the fraction stays 255 and the position goes 2, 3, 4, 5, 6, which reads
// the bytes 3 to 7. The sixth frame finds position 7 equal to the end and stops, leaving the rest
// of the buffer untouched.
TEST_F(VoiceTest, UnloopedSampleEndingAtFrameKStopsTheChannel) {
  for (int i = 0; i < 10; ++i) Bytes()[i] = int8_t(i + 1);
  ChannelRecord& ch = Voice(1, 157, 7);  // 40197 / 157 = 256: one byte per frame
  ch.Position = 2;
  ch.Fraction = 255;
  MixVoice(1, 1);
  EXPECT_EQ(Left(8), (std::vector<int>{3, 4, 5, 6, 7, 0, 0, 0}));
  EXPECT_EQ(ch.Active, 0);
  EXPECT_EQ(ch.Position, 2) << "not stored when the sample runs out";
  EXPECT_EQ(ch.Fraction, 255);
}

// Only the fraction survives the jump; whole bytes of overshoot are dropped. From 7.5 the next
// position is 9.0, one byte beyond the end at 8, yet the voice restarts at 4.0 and not at 5.0.
TEST_F(VoiceTest, LoopRestartsAtTheLoopOffsetKeepingTheFraction) {
  for (int i = 0; i < 10; ++i) Bytes()[i] = int8_t(i);
  ChannelRecord& ch = Voice(1, 100, 8);
  ch.Looping = 1;
  ch.LoopOffset = 4;
  // Chosen together with period 100 so that the division gives exactly 0x180.
  StepConstant = 0x180 * 100;  // 1.5 bytes per frame
  MixVoice(1, 1);
  // Positions 0 1.5 3 4.5 6 7.5 9->4 5.5 7 8.5->4.5 6 7.5 9->4 ...
  EXPECT_EQ(Left(14), (std::vector<int>{0, 1, 3, 4, 6, 7, 4, 5, 7, 4, 6, 7, 4, 5}));
  EXPECT_EQ(ch.Active, 1);
}

// Each sample is one byte long, so only frame 0 sounds. Channel 1 gives 10 on the left. Channels 2
// and 4 go right, where the mix volume of 512 doubles them: 40 + 80 = 120. Channel 3 would add 30
// on the left, but its third panning field mutes it.
TEST_F(VoiceTest, AllChannelsBySideSkippingIdleAndMuted) {
  module.ChannelPan[0] = {64, 0, 0};
  module.ChannelPan[1] = {0, 64, 0};
  module.ChannelPan[2] = {64, 0, 1};
  module.ChannelPan[3] = {64, 64, 0};  // equal levels: right
  Bytes()[0] = 1;
  for (int c = 1; c <= 4; ++c) Voice(c, 157, 1, uint8_t(c * 10));
  module.MixVolumeRight = 512;
  MixBuffer[2 * 5] = 999;
  MixAllChannels();
  EXPECT_EQ(MixBuffer[0], 10);
  EXPECT_EQ(MixBuffer[1], 2 * (20 + 40));
  EXPECT_EQ(MixBuffer[2 * 5], 0) << "the block is cleared first";
  ChannelState[0].Active = 0;
  MixAllChannels();
  EXPECT_EQ(MixBuffer[0], 0);
}

// Each voice adds 127 * 127 = 16129. The third takes the sum to 48387, past 32767, and the fourth
// to 64516, which as a 16-bit word is -1020.
TEST_F(VoiceTest, SumsWrapInsteadOfClipping) {
  Bytes()[0] = 127;
  for (int c = 1; c <= 4; ++c) Voice(c, 157, 1, 127);
  module.MixVolumeLeft = 256;
  for (int c = 1; c <= 4; ++c) MixVoice(uint8_t(c), 1);
  EXPECT_EQ(MixBuffer[0], int16_t(4 * 127 * 127 - 65536));
}

// The mixer frame by frame as the player first did it, to hold the fast one against.
void ReferenceMix(ChannelRecord ch, int16_t* target, int gain, int frames, uint16_t step) {
  const int8_t* data = rtl::As<const int8_t>(ch.SampleData);
  uint16_t position = ch.Position;
  uint8_t fraction = ch.Fraction;
  for (int f = 0; f < frames; ++f) {
    // The end is tested before a byte is read, not after the step. A voice whose last step of a
    // block lands on the end is therefore still active, and stops or loops at the first frame of
    // the next block.
    if (position >= ch.EndOffset) {
      if (ch.Looping != 1) return;
      // The new position is not tested against the end again, so a loop offset beyond the end
      // still plays its one byte, once a frame.
      position = ch.LoopOffset;
    }
    // Adding as unsigned words gives the 16-bit wrap without overflowing a signed type.
    target[2 * f] = int16_t(uint16_t(target[2 * f]) + uint16_t(int16_t(data[position] * gain)));
    // The low byte of the step goes to the fraction, and its carry joins the high byte in moving
    // the position, which itself wraps at 65536.
    unsigned sum = unsigned(fraction) + uint8_t(step);
    fraction = uint8_t(sum);
    position = uint16_t(position + (step >> 8) + (sum >> 8));
  }
}

// One voice's starting state. Position, end, loop and unrolled are byte offsets into the shared
// sample; the starting fraction is derived from the position when the voice is set up.
struct VoiceSetup {
  const char* name;
  uint16_t period, position, end, loop;
  uint8_t looping, volume;
  uint16_t unrolled;  // the loop's copies end here; 0 = none
};

// Mixes four voices for three blocks and holds every frame and every voice's state against
// the frame-by-frame mixer.
void ExpectFrameByFrameMix(VoiceTest& t, const VoiceSetup (&block)[4]);

TEST_F(VoiceTest, AllChannelsMatchTheFrameByFrameMixerOnEveryKindOfRun) {
  // Neighbouring bytes differ by 37, so a read one byte off shows up. The i >> 7 term keeps the
  // pattern from repeating every 256 bytes, so a position off by a whole page shows up too.
  for (int i = 0; i < 65536; ++i) Bytes()[i] = int8_t(i * 37 + (i >> 7));
  // Four voices a block: two a side, so the pairs, the odd voice and every way a run ends
  // meet; 40197 / period is the step.
  const VoiceSetup setups[][4] = {
      {{"loops", 428, 0, 3000, 1000, 1, 64, 0},
       {"ends mid-block", 157, 100, 300, 0, 0, 40, 0},
       {"step 0", 60000, 5, 10, 0, 0, 64, 0},
       {"high step", 113, 0, 9000, 8000, 1, 20, 0}},
      // Each side's first voice stops, on the way or at once, where the block before left sound.
      {{"first on the left ends mid-block", 157, 100, 300, 0, 0, 64, 0},
       {"first on the right already past", 428, 20, 10, 0, 0, 64, 0},
       {"then ends mid-block", 200, 0, 90, 0, 0, 50, 0},
       {"then loops", 428, 0, 3000, 1000, 1, 30, 0}},
      {{"tiny loop", 100, 0, 3, 1, 1, 64, 0},
       {"loop at the end", 157, 0, 5, 5, 1, 64, 0},
       {"loop past the end", 200, 0, 4, 9, 1, 33, 0},
       {"already past", 428, 20, 10, 0, 0, 64, 0}},
      {{"wraps 16 bits", 80, 65534, 65535, 0, 0, 64, 0},
       {"fraction", 301, 7, 60000, 0, 0, 64, 0},
       {"both end", 157, 0, 50, 0, 0, 64, 0},
       {"loud, past the shuffle's reach", 60, 0, 60000, 0, 1, 127, 0}},
      // Silent voices move on without being mixed: their ends, loops and copies as heard.
      {{"silent, loops", 428, 0, 3000, 1000, 1, 0, 0},
       {"silent, ends mid-block", 157, 100, 300, 0, 0, 1, 0},  // gain 0 on the right side
       {"silent, wraps 16 bits", 80, 65534, 65535, 0, 0, 0, 0},
       {"silent, in the loop's copies", 428, 1005, 1008, 1000, 1, 0, 1008 + 64 * 8}},
  };
  for (const auto& block : setups) ExpectFrameByFrameMix(*this, block);
}

// With a step of at most 256 the position moves by no more than one byte a frame, so it always
// meets the end exactly. Going back to the loop offset then sounds the same as reading on into a
// copy of the loop. At 355 a frame can skip over the end, the jump drops the extra byte, and
// copies would sound different.
TEST_F(VoiceTest, LoopCopiesAfterTheEndChangeNothingHeard) {
  for (int i = 0; i < 65536; ++i) Bytes()[i] = int8_t(i * 37 + (i >> 7));
  // Steps 93, 251 and 256 read through the copies; 355 goes back at the loop's end as before.
  const VoiceSetup setups[][4] = {
      {{"8 bytes, from the start", 428, 0, 1008, 1000, 1, 64, 1008 + 64 * 8},
       {"13 bytes, a byte a frame", 157, 3, 2013, 2000, 1, 50, 2013 + 40 * 13},
       {"32 bytes, high step", 113, 0, 3032, 3000, 1, 64, 3032 + 16 * 32},
       {"1 byte, already past", 160, 4100, 4001, 4000, 1, 64, 4001 + 512}},
      {{"in the copies' reach at the start", 160, 5004, 5010, 5000, 1, 64, 5010 + 52 * 10},
       {"32 bytes, inside", 160, 6020, 6032, 6000, 1, 64, 6032 + 16 * 32},
       {"copies just past a block", 428, 7000, 7160, 7000, 1, 64, 7160 + 4 * 160},
       {"9 bytes", 200, 8000, 8009, 8000, 1, 33, 8009 + 57 * 9}},
  };
  for (const auto& block : setups) {
    // Repeats the loop from the end up to the unrolled offset. With loop 1000 and end 1008, byte
    // 1008 gets byte 1000, byte 1015 gets 1007 and byte 1016 gets 1000 again. The four voices'
    // ranges do not overlap, so filling one leaves the others' loops as they were.
    for (const VoiceSetup& s : block)
      for (int i = s.end; i < s.unrolled; ++i) Bytes()[i] = Bytes()[s.loop + (i - s.end) % (s.end - s.loop)];
    ExpectFrameByFrameMix(*this, block);
  }
}

// For each block it works out the expected sound with ReferenceMix and the expected voice state
// with a second walk, then runs MixAllChannels once and compares both. The mixer's own
// ChannelState is never corrected from the reference, so a wrong state left by one block also
// spoils the next.
void ExpectFrameByFrameMix(VoiceTest& t, const VoiceSetup (&block)[4]) {
  SCOPED_TRACE(block[0].name);
  t.module.ChannelCount = 4;
  SetChannelPanning(t.module);  // L R R L
  // These must follow SetChannelPanning, which sets mix volumes of its own. The two sides differ
  // so that a voice mixed with the wrong side's volume is noticed: volume 64 gives 64 on the left
  // and 50 on the right.
  t.module.MixVolumeLeft = 256;
  t.module.MixVolumeRight = 200;
  std::vector<ChannelRecord> before;
  for (int c = 1; c <= 4; ++c) {
    const VoiceSetup& s = block[c - 1];
    ChannelRecord& ch = t.Voice(c, s.period, s.end, s.volume);
    ch.Position = s.position;
    // Starts most voices between two bytes: position 7 gives fraction 21, position 100 gives 44.
    ch.Fraction = uint8_t(s.position * 3);
    ch.LoopOffset = s.loop;
    ch.Looping = s.looping;
    ch.UnrolledEnd = s.unrolled;
    before.push_back(ch);
  }
  for (int rep = 0; rep < 3; ++rep) {  // the voices go on from where the last block left them
    std::vector<int16_t> expected(2 * MixFrames, 0);
    std::vector<ChannelRecord> after = before;
    for (int c = 0; c < 4; ++c) {
      ChannelRecord& ch = after[size_t(c)];
      if (ch.Active == 0) continue;
      const ChannelPanning& pan = t.module.ChannelPan[c];
      // Equal levels count as right, as in the mixer.
      bool left = pan.Left > pan.Right;
      // The product is cut to 16 bits, and its high byte is taken as a signed gain. Volume 1 on
      // the right gives 200 >> 8 = 0, a voice that is silent but still moves on.
      int gain = int8_t(uint8_t(uint16_t(ch.Volume * (left ? 256 : 200)) >> 8));
      uint16_t period = ch.Period < MinMixPeriod ? MinMixPeriod : ch.Period;
      uint16_t step = uint16_t(StepConstant / period);
      // ReferenceMix writes every second word, so starting one word later fills the right side. It
      // works on a copy of the record, which is why the state has to be found separately below.
      ReferenceMix(ch, expected.data() + (left ? 0 : 1), gain, FramesPerBlock, step);
      // Where the reference ends: run it once more on a scratch block to learn its state.
      uint32_t p = uint32_t(ch.Position) << 8 | ch.Fraction;
      bool on = true;
      for (int f = 0; f < FramesPerBlock && on; ++f) {
        if ((p >> 8) >= ch.EndOffset) {
          if (ch.Looping != 1) {
            on = false;
            break;
          }
          p = uint32_t(ch.LoopOffset) << 8 | (p & 0xFF);
        }
        // Position and fraction together are 24 bits, and the mask makes the position wrap at
        // 65536. Position 65534 with fraction 250 and step 502 goes to position 0 with fraction
        // 240. It thus jumps over the end at 65535 and plays on from the start of the sample.
        p = (p + step) & 0xFFFFFF;
      }
      if (on) {
        ch.Position = uint16_t(p >> 8);
        ch.Fraction = uint8_t(p);
      } else {
        // A voice that ran out only loses its Active flag. Position and Fraction keep the values
        // from the start of the block, and the comparison below holds the mixer to that.
        ch.Active = 0;
      }
    }
    MixAllChannels();
    for (int f = 0; f < FramesPerBlock; ++f) {
      ASSERT_EQ(MixBuffer[2 * f], expected[2 * size_t(f)]) << "left, block " << rep << " frame " << f;
      ASSERT_EQ(MixBuffer[2 * f + 1], expected[2 * size_t(f) + 1])
          << "right, block " << rep << " frame " << f;
    }
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(ChannelState[c].Active, after[size_t(c)].Active) << block[c].name;
      EXPECT_EQ(ChannelState[c].Position, after[size_t(c)].Position) << block[c].name;
      EXPECT_EQ(ChannelState[c].Fraction, after[size_t(c)].Fraction) << block[c].name;
    }
    before = after;
  }
}

// The converters on a block of a few frames, into a half buffer in conventional memory.
class ConverterTest : public ::testing::Test {
 protected:
  // Four frames take at most 16 bytes of the 64. The 0xEE filling shows where a converter stopped
  // writing, so tests read one byte more than they expect to be written.
  ConverterTest() {
    FramesPerBlock = 4;
    CurrentHalf = rtl::GetMem(64);
    std::fill(rtl::Bytes(CurrentHalf), rtl::Bytes(CurrentHalf) + 64, uint8_t(0xEE));
  }
  void Frames(std::vector<std::pair<int16_t, int16_t>> frames) {
    for (size_t f = 0; f < frames.size(); ++f) {
      MixBuffer[2 * f] = frames[f].first;
      MixBuffer[2 * f + 1] = frames[f].second;
    }
  }
  std::vector<uint8_t> Out(size_t n) {
    const uint8_t* p = rtl::Bytes(CurrentHalf);
    return {p, p + n};
  }
  // Low byte first, the order in which 16-bit samples lie in the buffer.
  static std::vector<uint8_t> Words(const std::vector<int16_t>& words) {
    std::vector<uint8_t> out;
    for (int16_t w : words) {
      out.push_back(uint8_t(uint16_t(w)));
      out.push_back(uint8_t(uint16_t(w) >> 8));
    }
    return out;
  }
  test::MachineUnderTest machine;
};

// Inverting the sign bit turns signed samples into unsigned ones with silence at 0x80. For example
// 20000 is 0x4E20, whose high byte 0x4E becomes 0xCE.
TEST_F(ConverterTest, EightBitTakesTheHighByteWithItsSignBitInverted) {
  Frames({{0, -256}, {32767, -32768}, {20000, 20000}, {-1, 0}});
  Convert8Stereo();
  EXPECT_EQ(Out(9), (std::vector<uint8_t>{0x80, 0x7F, 0xFF, 0x00, 0xCE, 0xCE, 0x7F, 0x80, 0xEE}));
  // Mono writes over the stereo result without a refill, so the fifth byte must still be the 0xCE
  // that stereo left there.
  Convert8Mono();
  // L + R wraps in 16 bits: 40000 is 0x9C40.
  EXPECT_EQ(Out(5), (std::vector<uint8_t>{0x7F, 0x7F, 0x1C, 0x7F, 0xCE}));
}

// Each side becomes its own value, less a quarter of it, plus a quarter of the other. The quarters
// are arithmetic shifts that round down, so -1 >> 2 is -1: the frame {-1, 0} gives 0 on the left
// and -1 on the right. For {-32768, 32767} the left is -32768 + 8192 + 8191 = -16385.
TEST_F(ConverterTest, CrossFeedBlendsAQuarterOfEachSide) {
  Frames({{4000, 0}, {-1, 0}, {-32768, 32767}, {100, -100}});
  const std::vector<int16_t> expected = {3000, 1000, 0, -1, -16385, 16384, 50, -50};
  Convert16StereoCross();
  EXPECT_EQ(Out(17), [&] {
    auto w = Words(expected);
    w.push_back(0xEE);
    return w;
  }());
  // The blend is done on full words before the high byte is taken, so the expected bytes come from
  // the same 16-bit results.
  Convert8StereoCross();
  std::vector<uint8_t> high;
  high.reserve(expected.size());
  for (int16_t w : expected) high.push_back(uint8_t((uint16_t(w) >> 8) ^ 0x80));
  EXPECT_EQ(Out(8), high);
}

// The mono sum wraps as well: 32767 + 1 comes out as -32768, and -32768 - 1 as 32767.
TEST_F(ConverterTest, SixteenBitWordsAsMixed) {
  Frames({{1, -2}, {32767, 1}, {-32768, -1}, {0, 0}});
  Convert16Stereo();
  EXPECT_EQ(Out(16), Words({1, -2, 32767, 1, -32768, -1, 0, 0}));
  Convert16Mono();
  EXPECT_EQ(Out(9), [] {
    auto w = Words({-1, -32768, 32767, 0});
    w.push_back(0);  // still the stereo block's byte
    return w;
  }());
  EXPECT_EQ(MixBuffer[2], 32767) << "no converter changes the mix";
}

// Runs all six converters over a block of real length, against a frame-by-frame model. The extra
// byte in the allocation leaves room for the guard after the longest output, 4 * 441 bytes.
TEST_F(ConverterTest, AWholeBlockConvertsFrameByFrame) {
  FramesPerBlock = 441;
  CurrentHalf = rtl::GetMem(4 * 441 + 1);
  for (int f = 0; f < 441; ++f) {
    // Both ramps wrap around the 16-bit range several times at different speeds, so the two sides
    // meet in many combinations of sign and size.
    MixBuffer[2 * f] = int16_t(f * 1234 - 30000);
    MixBuffer[2 * f + 1] = int16_t(32767 - f * 777);
  }
  auto blend = [](uint16_t own, uint16_t other) {
    return uint16_t(own - uint16_t(int16_t(own) >> 2) + uint16_t(int16_t(other) >> 2));
  };
  auto high = [](uint16_t w) { return uint8_t((w >> 8) ^ 0x80); };
  struct Case {
    const char* name;
    Converter convert;
    size_t bytes_per_frame;
    std::function<std::vector<uint8_t>(uint16_t, uint16_t)> frame;
  };
  auto word = [](uint16_t w) { return std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8)}; };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"8 mono", Convert8Mono, 1,
       [&](uint16_t l, uint16_t r) { return std::vector<uint8_t>{high(uint16_t(l + r))}; }},
      {"8 stereo", Convert8Stereo, 2,
       [&](uint16_t l, uint16_t r) {
         return std::vector<uint8_t>{high(l), high(r)};
       }},
      {"8 cross", Convert8StereoCross, 2,
       [&](uint16_t l, uint16_t r) {
         return std::vector<uint8_t>{high(blend(l, r)), high(blend(r, l))};
       }},
      {"16 mono", Convert16Mono, 2, [&](uint16_t l, uint16_t r) { return word(uint16_t(l + r)); }},
      {"16 stereo", Convert16Stereo, 4, [&](uint16_t l, uint16_t r) { return cat(word(l), word(r)); }},
      {"16 cross", Convert16StereoCross, 4,
       [&](uint16_t l, uint16_t r) { return cat(word(blend(l, r)), word(blend(r, l))); }},
  };
  for (const Case& c : cases) {
    // Refilled for each converter, so that bytes left by a longer output cannot pass for the guard
    // or for the result.
    std::fill(rtl::Bytes(CurrentHalf), rtl::Bytes(CurrentHalf) + 4 * 441 + 1, uint8_t(0xEE));
    c.convert();
    std::vector<uint8_t> expected;
    for (int f = 0; f < 441; ++f)
      expected = cat(expected, c.frame(uint16_t(MixBuffer[2 * f]), uint16_t(MixBuffer[2 * f + 1])));
    expected.push_back(0xEE);
    EXPECT_EQ(Out(expected.size()), expected) << c.name;
  }
}

// Cross-feed matters only in stereo; with mono output the flag changes nothing.
TEST(SelectConverter, ByBitsStereoAndCrossFeed) {
  struct Case {
    uint8_t sixteen, stereo, cross;
    Converter expected;
  };
  const Case cases[] = {
      {0, 0, 0, Convert8Mono},        {0, 0, 1, Convert8Mono},         {0, 1, 0, Convert8Stereo},
      {0, 1, 1, Convert8StereoCross}, {1, 0, 0, Convert16Mono},        {1, 0, 1, Convert16Mono},
      {1, 1, 0, Convert16Stereo},     {1, 1, 1, Convert16StereoCross},
  };
  for (const Case& c : cases) {
    SixteenBitOutput = c.sixteen;
    StereoOutput = c.stereo;
    CrossFeed = c.cross;
    SelectConverter();
    EXPECT_EQ(SelectedConverter, c.expected) << int(c.sixteen) << int(c.stereo) << int(c.cross);
  }
}

// The PC's DMA controller does not carry from the low 16 address bits into the page, so a transfer
// must stay inside one 64 KiB page. The block has room for two buffers, and the second is used
// when the first would reach a boundary. Ending exactly on the boundary already counts, although
// the last byte would still be inside the page.
TEST(AllocDmaBuffer, KeepsTheBufferInsideOne64KiBPage) {
  struct Case {
    const char* what;
    int32_t end_from_boundary;  // where the block's first half would end
    bool second_half;
  };
  const Case cases[] = {
      {"ends 16 bytes before a boundary", -16, false},
      {"ends exactly on a boundary", 0, true},
      {"crosses a boundary", 16, true},
  };
  const uint16_t size = 1760;  // DOS blocks start on paragraphs: a size they can end on a boundary with
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MachineUnderTest machine;
    uint32_t heap = machine->dos().heap_start();
    // The first 64 KiB boundary above the start of the heap: a heap at 0x12340 gives 0x20000.
    uint32_t boundary = (heap + 0x10000) & ~0xFFFFu;
    uint32_t start = uint32_t(int32_t(boundary) + c.end_from_boundary - size);
    // Takes up the heap below the wanted address, so that the next allocation begins there. The
    // assertion after AllocDmaBuffer confirms that it did.
    if (start > heap) rtl::GetMem(start - heap);
    AllocDmaBuffer(size);
    ASSERT_EQ(DmaBlock.Linear(), start);
    EXPECT_EQ(DmaBuffer.Linear(), c.second_half ? start + size : start);
    EXPECT_EQ(DmaBuffer.Linear() >> 16, (DmaBuffer.Linear() + size - 1) >> 16);
  }
}

// The whole interrupt-time path without the card: callbacks as the card's interrupts.
class CallbackTest : public ModuleTest {
 protected:
  // Loads a module whose only sample is 2000 bytes of the value 100 and prepares the player for
  // it. CrossFeed has to be set between the reset and PreparePlayer, since the converter is chosen
  // while preparing. A failed load ends only this helper, not the test that called it.
  void Start(uint8_t stereo, uint8_t sixteen) {
    ResetPlayerSettings(22050, stereo, sixteen);
    CrossFeed = 1;
    ModBuilder mod;
    mod.SetSample(1, 2000).data.assign(2000, 100);
    mod.At(0, 0, 1) = {428, 1, 0, 0};
    ASSERT_EQ(Load(mod), -1);
    PreparePlayer(module);
  }
  // The silent byte depends on the format: 0 for signed 16-bit words, 0x80 for unsigned 8-bit
  // samples.
  bool HalfIsSilent(int half, uint8_t silence) {
    const uint8_t* p = rtl::Bytes(DmaBuffer) + half * HalfLength;
    return std::all_of(p, p + HalfLength, [&](uint8_t b) { return b == silence; });
  }
};

TEST_F(CallbackTest, StartLeavesSilenceAndTheFirstHalfCurrent) {
  Start(1, 1);
  EXPECT_EQ(HalfLength, 1764);
  EXPECT_EQ(SelectedConverter, Convert16StereoCross);
  EXPECT_EQ(CurrentHalf, DmaBuffer);
  EXPECT_EQ(HalfToggle, 1);
  EXPECT_EQ(TickBusy, 0);
  EXPECT_TRUE(HalfIsSilent(0, 0) && HalfIsSilent(1, 0));
  EXPECT_EQ(module.PatternBase, 0);
  // The first module is given back before Start loads another into the same fixture.
  UnloadModule(module);
  Start(0, 0);
  EXPECT_TRUE(HalfIsSilent(0, 0x80) && HalfIsSilent(1, 0x80));
}

// Tick counts 1 to 5 and returns to 0 at the sixth call, when the first row is due. Its sound is
// in the DMA buffer one call later. Odd calls fill the first half and even ones the second, so the
// seventh writes to the first half while the second still holds only silence.
TEST_F(CallbackTest, FirstNotesReachTheBufferAtTheSeventhInterrupt) {
  Start(0, 0);
  for (int call = 1; call <= 7; ++call) {
    SCOPED_TRACE(call);
    pc::FarPtr expected_half =
        call % 2 == 1 ? DmaBuffer : pc::FarPtr::FromLinear(DmaBuffer.Linear() + HalfLength);
    EXPECT_EQ(CurrentHalf.Linear(), expected_half.Linear());
    SoundCallback();
    EXPECT_EQ(module.Tick, call % 6);
    EXPECT_EQ(HalfToggle, call % 2 == 1 ? 0 : 1);
    EXPECT_EQ(HalfIsSilent(0, 0x80), call < 7);
    EXPECT_TRUE(HalfIsSilent(1, 0x80));
  }
  // 100 * 61 per frame in the left word; mono adds the silent right.
  EXPECT_EQ(rtl::Bytes(DmaBuffer)[0], uint8_t(((100 * 61) >> 8) ^ 0x80));
}

// TickBusy set means that an earlier tick is still at work. The callback must then turn to the
// other half without advancing the song, and must leave the flag for its owner to clear. After the
// flag is cleared the next call ticks as usual, and the second turn makes the first half current
// again.
TEST_F(CallbackTest, ABusyTickOnlyConvertsAndTurns) {
  Start(0, 0);
  TickBusy = 1;
  SoundCallback();
  EXPECT_EQ(module.Tick, 0);
  EXPECT_EQ(HalfToggle, 0);
  EXPECT_EQ(TickBusy, 1);
  TickBusy = 0;
  SoundCallback();
  EXPECT_EQ(module.Tick, 1);
  EXPECT_EQ(CurrentHalf, DmaBuffer);
}

}  // namespace
}  // namespace modtest
