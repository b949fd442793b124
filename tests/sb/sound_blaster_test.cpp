#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "pc/sound_blaster/pro_output_filter.h"
#include "sb_fixture.h"

namespace {

using sbtest::Card;
using sbtest::CardMachine;
using sbtest::Model;

constexpr uint16_t kBase = 0x220;
constexpr uint16_t kReset = kBase + 6, kRead = kBase + 0xA, kWrite = kBase + 0xC;
constexpr uint16_t kStatus = kBase + 0xE, kAck16 = kBase + 0xF;
constexpr uint16_t kMixerIndex = kBase + 4, kMixerData = kBase + 5;

// The card on the bus, driven by its ports alone.
struct Bus : CardMachine {
  using CardMachine::CardMachine;
  void Dsp(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) machine->Out(kWrite, b);
  }
  // Polls like a driver and gives the byte, or -1 after the polls ran out.
  int DspAnswer(int polls = 1000) {
    for (int i = 0; i < polls; ++i)
      if (machine->In(kStatus) & 0x80) return machine->In(kRead);
    return -1;
  }
  void Reset() {
    machine->Out(kReset, 1);
    machine->Out(kReset, 0);
    DspAnswer();
  }
  uint8_t Mixer(uint8_t reg) {
    machine->Out(kMixerIndex, reg);
    return machine->In(kMixerData);
  }
  void Mixer(uint8_t reg, uint8_t value) {
    machine->Out(kMixerIndex, reg);
    machine->Out(kMixerData, value);
  }
  // An auto-initialising byte channel over `bytes` bytes of memory at 0x20000.
  void OpenChannel(int ch, uint16_t bytes, uint8_t mode = 0x58) {
    static constexpr uint16_t kPage[4] = {0x87, 0x83, 0x81, 0x82};
    pc::Machine& m = *machine;
    m.Out(0x0A, uint8_t(ch | 4));
    m.Out(0x0C, 0);
    m.Out(0x0B, uint8_t(mode | ch));
    m.Out(kPage[ch], 0x02);
    m.Out(uint16_t(2 * ch), 0);
    m.Out(uint16_t(2 * ch), 0);
    m.Out(uint16_t(2 * ch + 1), uint8_t(bytes - 1));
    m.Out(uint16_t(2 * ch + 1), uint8_t((bytes - 1) >> 8));
    m.Out(0x0A, uint8_t(ch));
  }
  void RunFor(pc::Nanoseconds t) { machine->RunUntil(machine->clock().now() + t); }
  size_t FramesPlayed() const {
    size_t n = 0;
    for (const auto& p : played) n += p.samples.size() / p.channels;
    return n;
  }
};

TEST(SoundBlaster, ResetIsAnsweredAfterTheDspsDelayAndOnlyWhereTheCardIs) {
  Bus b;
  b->Out(kReset, 1);
  b->Out(kReset, 0);
  // Two polls fall inside the 20 us the DSP takes; by 25 us the answer is there.
  EXPECT_EQ(b->In(kStatus) & 0x80, 0);
  EXPECT_EQ(b->In(kStatus) & 0x80, 0);
  b.RunFor(25 * pc::kMicrosecond);
  EXPECT_EQ(b->In(kStatus) & 0x80, 0x80);
  EXPECT_EQ(b->In(kRead), 0xAA);
  EXPECT_EQ(b->In(kStatus) & 0x80, 0);
  EXPECT_EQ(b->In(0x230 + 0xE), 0xFF);  // nothing there: the floating bus

  Bus none(Card(Model::None));
  none->Out(kReset, 1);
  none->Out(kReset, 0);
  EXPECT_EQ(none->In(kStatus), 0xFF);
  EXPECT_EQ(none->In(kRead), 0xFF);
}

TEST(SoundBlaster, EachModelReportsItsDspVersionAndHasAMixerFromThePro) {
  struct Case {
    Model model;
    uint8_t major_override, minor_override;
    int major, minor;
    bool mixer;
  };
  for (const Case& c : {
           Case{Model::Sb1, 0, 0, 1, 5, false},
           Case{Model::Sb1, 2, 0, 2, 0, false},  // the SB 1.5's DSP
           Case{Model::Sb2, 0, 0, 2, 1, false},
           Case{Model::SbPro1, 0, 0, 3, 0, true},
           Case{Model::SbPro2, 0, 0, 3, 2, true},
           Case{Model::Sb16, 0, 0, 4, 5, true},
       }) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    Bus b(Card(c.model, 7, 1, 5, c.major_override, c.minor_override));
    b.Reset();
    b.Dsp({0xE1});
    EXPECT_EQ(b.DspAnswer(), c.major);
    EXPECT_EQ(b.DspAnswer(), c.minor);
    b.Mixer(0x2E, 0x5A);
    EXPECT_EQ(b.Mixer(0x2E), c.mixer ? 0x5A : 0xFF);
  }
}

TEST(SoundBlaster, EachDspVersionTakesOnlyTheTransferCommandsItKnows) {
  struct Case {
    Model model;
    uint8_t major, minor;
    std::vector<uint8_t> start;
    bool plays;
  };
  const std::vector<uint8_t> auto8 = {0x48, 0x0F, 0x00, 0x1C};
  const std::vector<uint8_t> high_speed = {0x48, 0x0F, 0x00, 0x90};
  const std::vector<uint8_t> sb16_16 = {0xB6, 0x10, 0x07, 0x00};
  const std::vector<uint8_t> sb16_8 = {0xC6, 0x00, 0x0F, 0x00};
  for (const Case& c : {
           Case{Model::Sb1, 0, 0, {0x14, 0x0F, 0x00}, true},
           Case{Model::Sb1, 0, 0, auto8, false},
           Case{Model::Sb1, 2, 0, auto8, true},
           Case{Model::Sb1, 2, 0, high_speed, false},
           Case{Model::Sb2, 0, 0, high_speed, true},
           Case{Model::SbPro2, 0, 0, high_speed, true},
           Case{Model::SbPro2, 0, 0, sb16_16, false},
           Case{Model::Sb16, 0, 0, sb16_16, true},
           Case{Model::Sb16, 0, 0, sb16_8, true},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.start) + " on " + std::to_string(int(c.model)) + " " +
                 std::to_string(c.major));
    // No 16-bit channel: 16-bit samples come over the 8-bit one.
    Bus b(Card(c.model, 7, 1, 0, c.major, c.minor));
    b.Reset();
    b.OpenChannel(1, 64);
    b.Dsp({0xD1, 0x40, 211});
    for (uint8_t v : c.start) b->Out(kWrite, v);
    b.RunFor(5 * pc::kMillisecond);
    EXPECT_EQ(b.FramesPlayed() > 0, c.plays);
    EXPECT_EQ(b->sound_blaster().interrupts_raised() > 0, c.plays);
  }
}

TEST(SoundBlaster, HighSpeedModeHearsNothingButAResetWhichAlsoSilencesTheSpeaker) {
  Bus b(Card(Model::SbPro2));
  b.Reset();
  b.OpenChannel(1, 64);
  b.Dsp({0xD1, 0x48, 0x1F, 0x00, 0x90});
  EXPECT_TRUE(b->sound_blaster().high_speed());
  b.Dsp({0xE1});
  EXPECT_EQ(b.DspAnswer(), -1);
  b.Reset();
  EXPECT_FALSE(b->sound_blaster().high_speed());
  EXPECT_FALSE(b->sound_blaster().playing());
  EXPECT_FALSE(b->sound_blaster().speaker_on());
  b.Dsp({0xE1});
  EXPECT_EQ(b.DspAnswer(), 3);
}

// Each command takes exactly its argument bytes, also where this DSP does not carry it out:
// arguments of 90h would otherwise lock the Pro in high-speed mode, and one byte too many
// would swallow the version command after them.
TEST(SoundBlaster, EveryCommandTakesItsArgumentBytes) {
  struct Case {
    uint8_t command;
    int arguments;
  };
  const Case cases[] = {
      {0x10, 1}, {0x14, 2}, {0x16, 2}, {0x17, 2}, {0x24, 2}, {0x38, 1}, {0x40, 1},
      {0x41, 2}, {0x42, 2}, {0x48, 2}, {0x74, 2}, {0x75, 2}, {0x76, 2}, {0x77, 2},
      {0x80, 2}, {0xB6, 3}, {0xC6, 3}, {0xE0, 1}, {0xE2, 1}, {0xE4, 1}, {0xE1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.command));
    Bus b(Card(Model::SbPro2));
    b.Reset();
    b.Dsp({c.command});
    for (int i = 0; i < c.arguments; ++i) b.Dsp({0x90});
    EXPECT_FALSE(b->sound_blaster().high_speed());
    b.Dsp({0xE1});
    std::vector<int> answers;
    for (int a; (a = b.DspAnswer(50)) >= 0;) answers.push_back(a);
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers[answers.size() - 2], 3);
    EXPECT_EQ(answers.back(), 2);
  }
}

TEST(SoundBlaster, TheTestRegisterReadsBackAndTheWriteStatusShowsTheDspTakingAByte) {
  Bus b;
  b.Reset();
  EXPECT_EQ(b->In(kWrite) & 0x80, 0);
  b.Dsp({0xE4});
  EXPECT_EQ(b->In(kWrite) & 0x80, 0x80);  // a microsecond after the byte
  b.RunFor(pc::SoundBlaster::kByteTakeTime);
  EXPECT_EQ(b->In(kWrite) & 0x80, 0);
  b.Dsp({0x5A, 0xE8});
  EXPECT_EQ(b.DspAnswer(), 0x5A);
  b.Dsp({0xE4, 0xA5, 0xE8});
  EXPECT_EQ(b.DspAnswer(), 0xA5);
}

TEST(SoundBlaster, UnacknowledgedInterruptsAreLostWhilePlaybackGoesOn) {
  Bus b;
  b->Cli();  // nobody takes the interrupt: the card's line stays up
  b.Reset();
  b.OpenChannel(1, 200);
  b.Dsp({0x40, 156});          // 10000 Hz
  b.Dsp({0xC6, 0x00, 99, 0});  // 100-byte blocks: one every 10 ms
  b.RunFor(45 * pc::kMillisecond);
  pc::SoundBlaster& sb = b->sound_blaster();
  EXPECT_EQ(sb.interrupts_raised(), 1u);
  EXPECT_EQ(sb.interrupts_lost(), 3u);
  EXPECT_EQ(b.FramesPlayed(), 400u);  // the fifth block is halfway
  b->In(kStatus);                     // the acknowledge; the next block's end raises the line again
  b.RunFor(10 * pc::kMillisecond);
  EXPECT_EQ(sb.interrupts_raised(), 2u);
  EXPECT_EQ(b->pic().ReadPort(0x20) & 0x80, 0x80);  // requested on IR7
}

TEST(SoundBlaster, AMaskedChannelStallsTheDspUntilItIsOpenedAgain) {
  Bus b;
  b.Reset();
  b.Dsp({0x40, 156, 0xC6, 0x00, 99, 0});
  b.RunFor(30 * pc::kMillisecond);
  EXPECT_EQ(b.FramesPlayed(), 0u);
  EXPECT_EQ(b->sound_blaster().interrupts_raised(), 0u);
  b.OpenChannel(1, 200);
  b.RunFor(10 * pc::kMillisecond + 10 * pc::kMicrosecond);
  EXPECT_EQ(b.FramesPlayed(), 100u);
  EXPECT_EQ(b->sound_blaster().interrupts_raised(), 1u);
  b->Out(0x0A, 0x04 | 1);
  b.RunFor(30 * pc::kMillisecond);
  EXPECT_LE(b.FramesPlayed(), 200u);
  EXPECT_LE(b->sound_blaster().interrupts_raised(), 2u);
  // A single-cycle channel that reaches its terminal count stalls the DSP as well.
  Bus single;
  single.Reset();
  single.OpenChannel(1, 150, 0x48);
  single.Dsp({0x40, 156, 0xC6, 0x00, 99, 0});
  single.RunFor(50 * pc::kMillisecond);
  EXPECT_EQ(single.FramesPlayed(), 150u);
  EXPECT_EQ(single->sound_blaster().interrupts_raised(), 1u);
}

// The controller shows each byte as the DSP takes it: its count moves while a chunk plays,
// masking keeps what has played, and a channel that is not reading from memory feeds nothing.
TEST(SoundBlaster, TheDmaCountFollowsEveryByteTheDspTakes) {
  auto address_and_count = [](Bus& b) {
    b->Out(0x0C, 0);
    int address = b->In(0x02);
    address |= b->In(0x02) << 8;
    int count = b->In(0x03);
    count |= b->In(0x03) << 8;
    return std::pair{address, count};
  };
  auto start = [](Bus& b) {
    for (int i = 0; i < 4000; ++i) b->memory().Write8(0x20000 + i, uint8_t(i * 7));
    b.Dsp({0xD1, 0x40, 206, 0x48, 0xCF, 0x07, 0x1C});  // 20000 Hz, auto-init blocks of 2000
  };
  Bus b;
  b.Reset();
  b.OpenChannel(1, 4000);
  start(b);
  b.RunFor(5 * pc::kMillisecond);
  EXPECT_EQ(address_and_count(b), std::pair(100, 3899));
  EXPECT_EQ(b->In(0x08), 0x02 << 4);  // channel 1 requesting, no terminal count
  b->Out(0x0A, 0x04 | 1);
  b.RunFor(20 * pc::kMillisecond);
  EXPECT_EQ(b.FramesPlayed(), 100u);  // the 5 ms before the mask, and nothing since
  EXPECT_EQ(b->In(0x08), 0x02 << 4);  // the DSP still asks
  b->Out(0x0A, 1);
  b.RunFor(20 * pc::kMillisecond);
  std::vector<int16_t> heard;
  for (const auto& p : b.played) heard.insert(heard.end(), p.samples.begin(), p.samples.end());
  ASSERT_EQ(heard.size(), 500u);
  for (size_t i = 0; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], int16_t(uint8_t(i * 7 ^ 0x80) << 8)) << "byte " << i;
  EXPECT_EQ(address_and_count(b), std::pair(500, 3499));

  Bus writing;  // a channel set to write to memory, then to read from it
  writing.Reset();
  writing.OpenChannel(1, 4000, 0x54);
  start(writing);
  writing.RunFor(20 * pc::kMillisecond);
  EXPECT_EQ(writing.FramesPlayed(), 0u);
  EXPECT_EQ(address_and_count(writing), std::pair(0, 3999));
  writing->Out(0x0B, 0x58 | 1);
  writing.RunFor(10 * pc::kMillisecond);
  EXPECT_EQ(writing.FramesPlayed(), 200u);
}

TEST(SoundBlaster, ProStereoAlternatesTheBytesLeftFirstAtHalfTheDspRate) {
  Bus b(Card(Model::SbPro2));
  b.Reset();
  for (int i = 0; i < 64; ++i) b->memory().Write8(0x20000 + i, uint8_t(0x80 + i));
  b.OpenChannel(1, 64);
  b.Mixer(0x0E, 0x22);  // stereo, and the output filter off as Creative's recipe has it
  b.Dsp({0xD1, 0x40, 206, 0x48, 63, 0, 0x1C});  // DSP at 20000 Hz
  b.RunFor(4 * pc::kMillisecond);
  ASSERT_FALSE(b.played.empty());
  EXPECT_EQ(b.played[0].channels, 2);
  EXPECT_DOUBLE_EQ(b.played[0].rate, 10000);
  const std::vector<int16_t>& s = b.played[0].samples;
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[0], 0);  // left: byte 0x80
  EXPECT_EQ(s[1], 256);
  EXPECT_EQ(s[2], 512);
}

TEST(SoundBlaster, TheSpeakerSwitchMutesOnlyTheOlderDsps) {
  for (Model model : {Model::SbPro2, Model::Sb16}) {
    Bus b(Card(model));
    b.Reset();
    b->memory().Write8(0x20000, 0xC0);
    b.OpenChannel(1, 1);
    b.Dsp({0x40, 156, 0x14, 0, 0});  // the speaker is off after a reset
    b.RunFor(1 * pc::kMillisecond);
    ASSERT_EQ(b.played.size(), 1u);
    EXPECT_EQ(b.played[0].samples[0], model == Model::Sb16 ? 0x4000 : 0);
  }
}

// A tone at half the sample rate, and a steady level, played with the Pro's output filter in
// and out of the path.
TEST(SoundBlaster, TheProsOutputFilterIsALowPassWhileOn) {
  struct Case {
    const char* what;
    Model model;
    bool reset_mixer;
    uint8_t output_control;
    bool filtered;
  };
  const Case cases[] = {
      {"Pro 2 after a reset", Model::SbPro2, true, 0, true},
      {"Pro 1 after a reset", Model::SbPro1, true, 0, true},
      {"Pro 2, filter off", Model::SbPro2, false, 0x20, false},
      {"Pro 2, filter on again", Model::SbPro2, false, 0x00, true},
      {"SB16", Model::Sb16, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bus b(Card(c.model));
    b.Reset();
    b.Mixer(0x0E, 0x20);
    if (c.reset_mixer) b.Mixer(0x00, 0);
    else b.Mixer(0x0E, c.output_control);
    for (int i = 0; i < 400; ++i) b->memory().Write8(0x20000 + i, i < 200 ? (i % 2 ? 0x20 : 0xE0) : 0xC0);
    b.OpenChannel(1, 400);
    b.Dsp({0xD1, 0x40, 211, 0x14, 0x8F, 0x01});  // 400 bytes at 22222 Hz
    b.RunFor(25 * pc::kMillisecond);
    std::vector<int16_t> s;
    for (const auto& p : b.played) s.insert(s.end(), p.samples.begin(), p.samples.end());
    ASSERT_EQ(s.size(), 400u);
    int tone = 0;
    for (int i = 100; i < 200; ++i) tone = std::max(tone, std::abs(int(s[size_t(i)])));
    // 11.1 kHz, more than 1.7 octaves above the corner: down by more than 20 dB.
    EXPECT_EQ(tone < 24576 / 10, c.filtered) << tone;
    EXPECT_NEAR(s.back(), 16384, 200);  // the steady level passes whole
  }
}

// Tones through the filter at the rates the card plays them, against the second-order
// analogue low-pass at 3.2 kHz: -3 dB at the corner, -12.3 dB an octave up, -19.1 dB at
// 9.6 kHz. A filter at the card's own rate can follow that curve only so far; 0.5 dB is
// what ours allows itself below 90 % of the Nyquist frequency.
TEST(SbProOutputFilter, FollowsTheAnalogueLowPass) {
  for (double rate : {22050.0, 44100.0}) {
    for (double hz : {1000.0, 3200.0, 6400.0, 9600.0}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, tone " + std::to_string(hz));
      const int frames = int(rate);
      std::vector<int16_t> s(size_t(2 * frames));
      for (int i = 0; i < frames; ++i)
        s[size_t(2 * i)] = s[size_t(2 * i + 1)] =
            int16_t(std::lround(16000 * std::sin(2 * M_PI * hz * i / rate)));
      std::vector<int16_t> in = s;
      pc::SbProOutputFilter filter;
      filter.Apply(s.data(), frames / 2, 2, rate);  // in two pieces: the state carries over
      filter.Apply(s.data() + frames, frames - frames / 2, 2, rate);
      double power_in = 0, power_out[2] = {0, 0};
      for (int i = frames / 2; i < frames; ++i) {  // the filter has settled
        power_in += double(in[size_t(2 * i)]) * in[size_t(2 * i)];
        for (int c = 0; c < 2; ++c) power_out[c] += double(s[size_t(2 * i + c)]) * s[size_t(2 * i + c)];
      }
      const double analog_db = -10 * std::log10(1 + std::pow(hz / 3200, 4));
      for (int c = 0; c < 2; ++c) EXPECT_NEAR(10 * std::log10(power_out[c] / power_in), analog_db, 0.5) << c;
    }
  }
}

// Levels set one by one with 10h, the program timing them: each is heard until the next.
TEST(SoundBlaster, DirectOutputHoldsEachLevelUntilTheNext) {
  Bus b;
  b.Reset();
  const pc::Nanoseconds t0 = b->clock().now();
  b.Dsp({0x10, 0xC0});
  b.RunFor(pc::kMillisecond);
  b.Dsp({0x10, 0x40});
  b.RunFor(pc::kMillisecond);
  b.Dsp({0x10, 0x80});
  std::vector<int16_t> s;
  for (const auto& p : b.played) {
    EXPECT_EQ(p.channels, 1);
    s.insert(s.end(), p.samples.begin(), p.samples.end());
  }
  ASSERT_FALSE(b.played.empty());
  EXPECT_NEAR(double(b.played[0].start - t0), 1000, 1e9 / pc::SbDirectDac::kRate);
  const double per_ms = pc::SbDirectDac::kRate / 1000;
  EXPECT_NEAR(double(std::count(s.begin(), s.end(), 0x4000)), per_ms, 1.5);
  EXPECT_NEAR(double(std::count(s.begin(), s.end(), -0x4000)), per_ms, 1.5);
  EXPECT_EQ(std::count(s.begin(), s.end(), 0x4000) + std::count(s.begin(), s.end(), -0x4000),
            std::ptrdiff_t(s.size()));
  EXPECT_EQ(s.front(), 0x4000);
  EXPECT_EQ(s.back(), -0x4000);
  // The machine's sound output hears it.
  std::vector<int16_t> out;
  b->audio().Take(pc::AudioOut::FrameAt(b->clock().now()), out);
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 0x3000);
}

TEST(SoundBlaster, Sb16MixerShowsTheConfiguredResourcesAndThePendingInterrupts) {
  struct Case {
    uint8_t irq, dma8, dma16, irq_select, dma_select;
  };
  for (const Case& c : {Case{5, 1, 5, 0x02, 0x22}, Case{10, 3, 7, 0x08, 0x88}, Case{2, 0, 6, 0x01, 0x41},
                        Case{3, 1, 0, 0x00, 0x02}}) {
    SCOPED_TRACE(int(c.irq));
    Bus b(Card(Model::Sb16, c.irq, c.dma8, c.dma16));
    EXPECT_EQ(b.Mixer(0x80), c.irq_select);
    EXPECT_EQ(b.Mixer(0x81), c.dma_select);
  }
  Bus b;
  b->Cli();
  b.Reset();
  b.Dsp({0xF2, 0xF3});
  // The upper bits carry the mixer chip's version.
  EXPECT_EQ(b.Mixer(0x82), 0x23);
  b->In(kAck16);
  EXPECT_EQ(b.Mixer(0x82), 0x21);
  b->In(kStatus);
  EXPECT_EQ(b.Mixer(0x82), 0x20);
  // The SB16 takes its line from register 0x80.
  b.Mixer(0x80, 0x08);
  EXPECT_EQ(b->sound_blaster().irq_line(), 10);
}

}  // namespace
