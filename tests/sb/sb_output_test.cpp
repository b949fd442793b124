/*
 * Exercises the output side of the driver against an emulated card: finding the interrupt line and
 * DMA channel, programming the DMA controller, starting the DSP, serving block interrupts and
 * undoing it all at the stop. The playback tests call SbDetect, DetectIrqDma and SbStartOutput in
 * that order, since the first supplies the ports and the second the line and channel in SbConfig.
 * RunUntil then advances emulated time so that blocks end and interrupts arrive, and the recorded
 * port traffic and controller state are compared with literal values.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/runtime.h"
#include "sb/sb_output.h"
#include "sb_fixture.h"

namespace {

using sbtest::Card;
using sbtest::CardMachine;
using sbtest::Model;
using sbtest::PortWrite;

constexpr pc::FarPtr kBuffer{0x2345, 0x0006};  // physical 0x23456
void Nothing() {}

uint8_t VectorOf(uint8_t line) { return uint8_t(line < 8 ? line + 8 : line + 0x68); }
constexpr uint8_t kLines[5] = {2, 3, 5, 7, 10};

TEST(DetectIrqDma, TheProbeFindsEveryLineAndChannelOfTheOlderCards) {
  for (Model model : {Model::Sb1, Model::Sb2, Model::SbPro2}) {
    for (uint8_t irq : kLines) {
      for (uint8_t dma : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(int(model)) + " irq " + std::to_string(irq) + " dma " +
                     std::to_string(dma));
        CardMachine m(Card(model, irq, dma));
        ASSERT_TRUE(SbDetect(1));
        pc::FarPtr vectors[5];
        // These snapshots come after SbDetect, so the checks below show that the probe itself puts
        // back vectors, masks and memory.
        for (int i = 0; i < 5; ++i) vectors[i] = m->GetVector(VectorOf(kLines[i]));
        uint8_t master = m->pic().master_mask(), slave = m->pic().slave_mask();
        uint32_t free = rtl::MemAvail();
        SbConfig.Stereo = 1;
        DetectIrqDma();
        EXPECT_EQ(SbConfig.Irq, irq);
        EXPECT_EQ(SbConfig.Dma8, dma);
        EXPECT_EQ(SbConfig.Stereo, 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(m->GetVector(VectorOf(kLines[i])), vectors[i]);
        EXPECT_EQ(m->pic().master_mask(), master);
        EXPECT_EQ(m->pic().slave_mask(), slave);
        EXPECT_EQ(rtl::MemAvail(), free);
        // A line left in service would block later interrupts of the same or lower priority.
        EXPECT_EQ(m->pic().master_in_service(), 0);
        EXPECT_EQ(m->pic().slave_in_service(), 0);  // line 2: the BIOS ended IRQ 9 there
      }
    }
  }
}

// Irq 0 is the sign of failure; Dma8 just keeps the last channel the probe tried, 3, and says
// nothing about the card.
TEST(DetectIrqDma, NoInterruptLeavesLineZeroAndTheLastChannel) {
  CardMachine m(Card(Model::SbPro2, 7, 2));  // channel 2 is never tried
  ASSERT_TRUE(SbDetect(1));
  DetectIrqDma();
  EXPECT_EQ(SbConfig.Irq, 0);
  EXPECT_EQ(SbConfig.Dma8, 3);
}

TEST(DetectIrqDma, TheSb16IsReadFromItsMixerWithoutProvokingAnything) {
  CardMachine m(Card(Model::Sb16, 5, 3, 7));
  ASSERT_TRUE(SbDetect(1));
  m.Forget();
  DetectIrqDma();
  EXPECT_EQ(SbConfig.Irq, 5);
  EXPECT_EQ(SbConfig.Dma8, 3);
  EXPECT_EQ(SbConfig.Dma16, 7);
  // This is the full list of writes: mixer index selections alone, so neither the DSP nor the DMA
  // controller was touched.
  EXPECT_EQ(m.writes, (std::vector<PortWrite>{{0x224, 0x80}, {0x224, 0x81}, {0x224, 0x81}}));
}

TEST(DmaProgram, WritesTheControllerBytesInOrder) {
  struct Case {
    uint8_t channel;
    uint32_t length;
    uint8_t auto_init;
    std::vector<PortWrite> bytes;
  };
  // Byte channels split the address 0x23456 into page 0x02 and offset 0x3456; channel 5 works in
  // words, so 0x23456 / 2 = 0x11A2B leaves offset 0x1A2B. Counts are one less than the units: 882
  // bytes and 1764 / 2 words both give 881 = 0x0371. Mode 0x59 is 0x58 for auto-init plus channel
  // 1, and 0x4B is 0x48 for a single pass plus channel 3.
  for (const Case& c : {
           Case{1,
                882,
                1,
                {{0x0A, 0x05},
                 {0x0C, 0},
                 {0x0B, 0x59},
                 {0x83, 0x02},
                 {0x02, 0x56},
                 {0x02, 0x34},
                 {0x03, 0x71},
                 {0x03, 0x03},
                 {0x0A, 0x01}}},
           Case{5,
                1764,
                1,
                {{0xD4, 0x05},
                 {0xD8, 0},
                 {0xD6, 0x59},
                 {0x8B, 0x02},
                 {0xC4, 0x2B},
                 {0xC4, 0x1A},
                 {0xC6, 0x71},
                 {0xC6, 0x03},
                 {0xD4, 0x01}}},
           Case{3,
                1,
                0,
                {{0x0A, 0x07},
                 {0x0C, 0},
                 {0x0B, 0x4B},
                 {0x82, 0x02},
                 {0x06, 0x56},
                 {0x06, 0x34},
                 {0x07, 0x00},
                 {0x07, 0x00},
                 {0x0A, 0x03}}},
       }) {
    SCOPED_TRACE(int(c.channel));
    CardMachine m;
    DmaProgram(c.channel, kBuffer, c.length, c.auto_init);
    EXPECT_EQ(m.writes, c.bytes);
    EXPECT_TRUE(m->interrupt_flag());
    // The controller agrees: it will fetch from the buffer, and the channel is open.
    EXPECT_EQ(m->dma().PhysicalAddress(c.channel), 0x23456u);
    EXPECT_FALSE(m->dma().Masked(c.channel));
    m.Forget();
    DmaMask(c.channel);
    EXPECT_EQ(
        m.writes,
        (std::vector<PortWrite>{{uint16_t(c.channel < 4 ? 0x0A : 0xD4), uint8_t((c.channel & 3) | 4)}}));
  }
}

// The bytes sent to the DSP command port from SbStartOutput on.
TEST(SbStartOutput, SendsEachDspVersionsStartSequence) {
  struct Case {
    const char* name;
    sbtest::Model model;
    uint8_t major, minor;
    uint8_t stereo, sixteen;
    uint16_t half;
    std::vector<uint8_t> dsp;
    uint16_t mask_port;  // the DMA controller that was programmed
  };
  // The block count goes out low byte first and one short: 441 gives 440 = 0x01B8. For 16-bit
  // sound it counts samples: 1764 / 2 - 1 = 881 = 0x0371. The version picks the commands: 1.05
  // gets the single-cycle 0x14, the 2.xx and 3.xx get 0x48 followed by 0x1C or 0x90, and 4.05 gets
  // one command with a mode byte and no speaker switch 0xD1.
  for (
      const Case& c : {
          Case{"1.05", Model::Sb1, 0, 0, 0, 0, 441, {0x40, 211, 0xD1, 0x14, 0xB8, 0x01}, 0x0A},
          Case{"2.00", Model::Sb1, 2, 0, 0, 0, 441, {0x40, 211, 0xD1, 0x48, 0xB8, 0x01, 0x1C}, 0x0A},
          Case{"2.01", Model::Sb2, 0, 0, 0, 0, 441, {0x40, 211, 0xD1, 0x48, 0xB8, 0x01, 0x90}, 0x0A},
          Case{
              "3.02 stereo", Model::SbPro2, 0, 0, 1, 0, 882, {0x40, 234, 0xD1, 0x48, 0x71, 0x03, 0x90}, 0x0A},
          Case{
              "4.05 16-bit stereo", Model::Sb16, 0, 0, 1, 1, 1764, {0x40, 211, 0xB6, 0x30, 0x71, 0x03}, 0xD4},
          Case{"4.05 8-bit mono", Model::Sb16, 0, 0, 0, 0, 441, {0x40, 211, 0xC6, 0x00, 0xB8, 0x01}, 0x0A},
      }) {
    SCOPED_TRACE(c.name);
    CardMachine m(Card(c.model, 7, 1, 5, c.major, c.minor));
    ASSERT_TRUE(SbDetect(1));
    DetectIrqDma();
    // Must follow DetectIrqDma, whose probe clears Stereo.
    SbConfig.Stereo = c.stereo;
    SbConfig.SixteenBit = c.sixteen;
    m.Forget();
    uint16_t rate = 22050;
    SbStartOutput(kBuffer, c.half, rate, Nothing);
    EXPECT_EQ(m.WritesTo(0x22C), c.dsp);
    // BlockCount stays in bytes: 1763 for the 16-bit case, though the DSP was sent 881.
    EXPECT_EQ(SbConfig.BlockCount, c.half - 1);
    EXPECT_EQ(m.WritesTo(c.mask_port).back(), 0x01);  // channel 1 or 5 unmasked
    if (c.model == Model::SbPro2) {
      // The stereo switch goes on before the 0x48 sequence.
      size_t mixer = 0, block = 0;
      // mixer ends as the last write that sets the stereo bit, block as the first 0x48; index 0
      // stands for not found.
      for (size_t i = 0; i < m.writes.size(); ++i) {
        if (m.writes[i].port == 0x225 && (m.writes[i].value & 0x02)) mixer = i;
        if (m.writes[i].port == 0x22C && m.writes[i].value == 0x48 && !block) block = i;
      }
      EXPECT_GT(mixer, 0u);
      EXPECT_LT(mixer, block);
    }
    // A half lasts just under 20 ms in each case (441 / 22222 s, or 882 / 45454 s), so 60 ms holds
    // at least two block ends.
    m->RunUntil(m->clock().now() + 60 * pc::kMillisecond);
    EXPECT_GE(m->sound_blaster().interrupts_raised(), 2u);
    m.Forget();
    SbStopOutput();
    EXPECT_EQ(m->GetVector(0x0F), SbConfig.OldIrqVector);
    EXPECT_EQ(m->pic().master_mask() & 0x80, 0x80);
    EXPECT_TRUE(m->dma().Masked(c.sixteen ? 5 : 1));
    if (c.model == Model::SbPro2) {
      EXPECT_EQ(m->sound_blaster().mixer(0x0E) & 0x02, 0);
    }
    DspResetPulse();
    EXPECT_FALSE(m->sound_blaster().playing());
  }
}

TEST(SbIrqHandler, TheDsp1IsRestartedInEveryInterruptBeforeTheAcknowledge) {
  CardMachine m(Card(Model::Sb1));
  ASSERT_TRUE(SbDetect(1));
  DetectIrqDma();
  uint16_t rate = 22050;
  SbStartOutput(kBuffer, 441, rate, Nothing);
  // Drops the first start sequence, so that each acknowledge must find exactly one restart before
  // it.
  m.Forget();
  m->RunUntil(m->clock().now() + 200 * pc::kMillisecond);
  // Each interrupt: 0x14, count low, count high to the DSP, then the read of 0x22E.
  std::vector<uint8_t> since_ack;
  int handled = 0;
  for (const auto& a : m.accesses) {
    if (a.is_write && a.port == 0x22C) since_ack.push_back(a.value);
    if (!a.is_write && a.port == 0x22E) {
      EXPECT_EQ(since_ack, (std::vector<uint8_t>{0x14, 0xB8, 0x01})) << handled;
      since_ack.clear();
      ++handled;
    }
  }
  EXPECT_EQ(handled, 10);  // 200 ms of 441-byte blocks at 22222 Hz
  EXPECT_EQ(m->sound_blaster().interrupts_lost(), 0u);
}

TEST(InstallIrqHandler, UsesTheLinesVectorAndMaskAndTheCascadeForTheSlave) {
  struct Case {
    uint8_t line, vector;
    uint8_t master_open, slave_open;  // mask bits cleared while installed
    std::vector<uint16_t> eoi;        // end-of-interrupt ports in each interrupt, in order
  };
  for (const Case& c : {Case{5, 0x0D, 0x20, 0x00, {0x20}}, Case{10, 0x72, 0x04, 0x04, {0xA0, 0x20}},
                        Case{2, 0x0A, 0x04, 0x02, {0x20}}}) {
    SCOPED_TRACE(int(c.line));
    CardMachine m(Card(Model::Sb16, c.line));
    ASSERT_TRUE(SbDetect(1));
    DetectIrqDma();
    ASSERT_EQ(SbConfig.Irq, c.line);
    // Everything masked, so the opened bits show; but for line 2 the AT's IRQ 9, which the
    // card's line reaches the PIC through, stays open as the BIOS leaves it.
    m->Out(0x21, 0xFF);
    m->Out(0xA1, c.line == 2 ? 0xFD : 0xFF);
    pc::FarPtr before = m->GetVector(c.vector);
    uint16_t rate = 22050;
    SbStartOutput(kBuffer, 441, rate, Nothing);
    EXPECT_EQ(m->GetVector(c.vector), m->CodeAddress(SbIrqHandler));
    EXPECT_EQ(uint8_t(~m->pic().master_mask()), c.master_open);
    EXPECT_EQ(uint8_t(~m->pic().slave_mask()), c.slave_open);
    m.Forget();
    // Long enough for the block end at about 19.8 ms and short of the second, so the list holds a
    // single interrupt's writes.
    m->RunUntil(m->clock().now() + 25 * pc::kMillisecond);
    std::vector<uint16_t> eoi;
    for (const auto& a : m.accesses)
      if (a.is_write && a.value == 0x20 && (a.port == 0x20 || a.port == 0xA0)) eoi.push_back(a.port);
    EXPECT_EQ(eoi, c.eoi);
    SbStopOutput();
    EXPECT_EQ(m->GetVector(c.vector), before);
    // The line is masked again; the cascade stays open, also for line 2, which is the
    // cascade's own bit on the master.
    EXPECT_EQ(uint8_t(~m->pic().master_mask()), c.line >= 8 || c.line == 2 ? 0x04 : 0x00);
    EXPECT_EQ(m->pic().slave_mask(), c.line == 2 ? 0xFD : 0xFF);
  }
}

}  // namespace
