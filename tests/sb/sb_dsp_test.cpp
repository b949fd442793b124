/*
 * Checks how the driver finds a card, learns its version and resources and talks to its DSP, by
 * comparing recorded port traffic and the global SbConfig with literal values. SbDetect runs first
 * wherever ports are used, because it fills the port fields the later calls work from. Forget then
 * drops the scan's traffic, leaving just what the call under test sent. The index given to
 * SbDetect counts bases in steps of 0x10 from 0x200.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sb/sb_dsp.h"
#include "sb_fixture.h"

namespace {

using sbtest::Card;
using sbtest::CardMachine;
using sbtest::Model;

// The reset ports a scan pulsed, in order (each pulse writes 1, then 0).
std::vector<uint16_t> ResetsTried(const CardMachine& m) {
  std::vector<uint16_t> out;
  // The 0 that ends a pulse is left out, so a base counts once: 0x216 in the result means base
  // 0x210 was tried.
  for (const auto& w : m.writes)
    if ((w.port & 0xF) == 6 && w.port >= 0x200 && w.port < 0x300 && w.value == 1) out.push_back(w.port);
  return out;
}

TEST(SbDetect, FindsTheCardAtTheFirstBaseThatAnswersAndSetsEveryPort) {
  auto card = Card(Model::SbPro2);
  CardMachine m(card);
  ASSERT_TRUE(SbDetect(1));
  EXPECT_EQ(ResetsTried(m), (std::vector<uint16_t>{0x216, 0x226}));
  const SbSettings& s = SbConfig;
  EXPECT_EQ((std::vector<uint16_t>{s.BasePort, s.ResetPort, s.ReadPort, s.WritePort, s.ReadStatusPort,
                                   s.MixerAddrPort, s.MixerDataPort}),
            (std::vector<uint16_t>{0x220, 0x226, 0x22A, 0x22C, 0x22E, 0x224, 0x225}));
  EXPECT_EQ(s.DspMajor, 3);
  EXPECT_EQ(s.DspMinor, 2);
  // After the version the speaker is switched off: E1 then D3 to the command port.
  EXPECT_EQ(m.WritesTo(0x22C), (std::vector<uint8_t>{0xE1, 0xD3}));
}

TEST(SbDetect, StartIndexZeroBeginsAt0x200AndAnEmptyBusEndsAt0x290) {
  {
    auto card = Card(Model::Sb16);
    card.base = 0x200;
    CardMachine m(card);
    ASSERT_TRUE(SbDetect(0));
    EXPECT_EQ(ResetsTried(m), (std::vector<uint16_t>{0x206}));
    EXPECT_EQ(SbConfig.BasePort, 0x200);
    EXPECT_TRUE(m.WritesTo(0x20C) == std::vector<uint8_t>{0xE1});  // no speaker command on 4.xx
  }
  {
    // Start 1 tries 0x210 to 0x280, eight bases. On failure BasePort and the ports derived from it
    // already stand at the next base, 0x290, which was not pulsed.
    CardMachine m(Card(Model::None));
    EXPECT_FALSE(SbDetect(1));
    EXPECT_EQ(ResetsTried(m),
              (std::vector<uint16_t>{0x216, 0x226, 0x236, 0x246, 0x256, 0x266, 0x276, 0x286}));
    EXPECT_EQ(SbConfig.BasePort, 0x290);
    EXPECT_EQ(SbConfig.MixerDataPort, 0x295);
    EXPECT_EQ(SbConfig.DspMajor, 0);
  }
  {
    // A start past the last base tries that one base and gives up.
    CardMachine m(Card(Model::None));
    EXPECT_FALSE(SbDetect(12));
    EXPECT_EQ(ResetsTried(m), (std::vector<uint16_t>{0x2C6}));
  }
}

TEST(SbDetect, ABaseWhoseReadTimesOutCountsAsAbsent) {
  // The reset line is not connected: the DSP never answers, the polls run out, the scan goes on.
  CardMachine m(Card(Model::Sb16));
  // Just the reset port is gone; the status port still answers with bit 7 clear, so the driver
  // spends all 65535 polls at 0x220 before it goes on through 0x280, seven bases in all.
  m->ports().Unmap(0x226, 0x226);
  EXPECT_FALSE(SbDetect(2));
  EXPECT_EQ(std::count(m.reads.begin(), m.reads.end(), 0x22E), 65535);
  EXPECT_EQ(ResetsTried(m).size(), 7u);
}

TEST(DspClass, FollowsTheDspVersion) {
  struct Case {
    uint8_t major, minor, cls;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1, 5, 1}, Case{2, 0, 1}, Case{2, 1, 2}, Case{3, 2, 3},
                        Case{4, 5, 4}, Case{5, 0, 4}, Case{9, 9, 4}}) {
    SbConfig.DspMajor = c.major;
    SbConfig.DspMinor = c.minor;
    EXPECT_EQ(DspClass(), c.cls) << int(c.major) << "." << int(c.minor);
  }
}

TEST(SetTimeConstant, SendsTheConstantAndGivesBackTheRateTheCardRuns) {
  struct Case {
    uint8_t major, stereo;
    uint16_t rate;
    uint8_t constant;
    uint16_t actual;
  };
  // The constant is 256 less the whole microseconds per sample: 1000000 / 22050 gives 45, so 211
  // goes out and rate comes back as 1000000 / 45 = 22222. Stereo on a 3.xx doubles the rate first:
  // 44100 gives 22, hence 234 and 45454.
  for (const Case& c : {Case{4, 0, 22050, 211, 22222}, Case{3, 1, 22050, 234, 45454},
                        Case{4, 1, 22050, 211, 22222},  // the 4.xx is not doubled
                        Case{1, 0, 4000, 6, 4000}, Case{3, 0, 44100, 234, 45454}}) {
    SCOPED_TRACE(c.rate);
    CardMachine m(Card(Model::Sb16));
    SbDetect(2);
    SbConfig.DspMajor = c.major;
    SbConfig.Stereo = c.stereo;
    m.Forget();
    uint16_t rate = c.rate;
    SetTimeConstant(rate);
    EXPECT_EQ(SbConfig.TimeConstant, c.constant);
    EXPECT_EQ(rate, c.actual);
    EXPECT_EQ(m.WritesTo(0x22C), (std::vector<uint8_t>{0x40, c.constant}));
  }
}

TEST(Sb16ReadBack, TheFirstSelectedBitOfEachGroupDecides) {
  struct Case {
    uint8_t irq_select, dma_select;
    uint8_t irq, dma8, dma16;
  };
  for (const Case& c : {Case{0x06, 0x22, 5, 1, 5}, Case{0x10, 0x0B, 0, 0, 0}, Case{0x09, 0xC8, 2, 3, 6},
                        Case{0x08, 0x80, 10, 0, 7}}) {
    SCOPED_TRACE(int(c.irq_select));
    CardMachine m(Card(Model::Sb16));
    ASSERT_TRUE(SbDetect(2));
    MixerWrite(0x80, c.irq_select);
    MixerWrite(0x81, c.dma_select);
    EXPECT_EQ(Sb16ReadIrq(), c.irq);
    Sb16ReadDma();
    EXPECT_EQ(SbConfig.Dma8, c.dma8);
    EXPECT_EQ(SbConfig.Dma16, c.dma16);
  }
}

TEST(DspRead, TimesOutAfterItsPollsWithNoCardAnswering) {
  CardMachine m(Card(Model::Sb16));
  ASSERT_TRUE(SbDetect(2));
  m.Forget();
  EXPECT_EQ(DspRead(), 0);
  // The 0 returned on a timeout could also be data; ReadPending tells the two apart, and the next
  // read that succeeds clears it.
  EXPECT_EQ(SbConfig.ReadPending, 1);
  EXPECT_EQ(m.reads.size(), 65535u);
  DspWrite(0xE1);
  EXPECT_EQ(DspRead(), 4);
  EXPECT_EQ(SbConfig.ReadPending, 0);
}

}  // namespace
