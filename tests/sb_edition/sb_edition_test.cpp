// demo-sb's edition as the program links it: its closing fade, and Esc in the middle of the
// music stopping the card before anything is released.
#include <gtest/gtest.h>

#include <filesystem>

#include "editions/sb.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "shell/startup.h"
#include "support/program_fixture.h"

namespace {

using test::ExitCodeOf;

TEST(SoundBlasterEdition, ClosingFadeHalvesThenFallsWithThePicture) {
  test::ProgramUnderTest p({"x"}, {}, ProgramEdition());
  Module.MixVolumeLeft = Module.MixVolumeRight = 502;
  std::vector<uint16_t> volumes;
  // Each step reads colour 0 first; the volume of that step is already set.
  p->port_trace = [&](bool write, uint16_t port, uint8_t value) {
    if (write && port == 0x3C7 && value == 0) volumes.push_back(Module.MixVolumeLeft);
  };
  ThisEdition->closing_fade();
  ASSERT_EQ(volumes.size(), 252u);
  EXPECT_EQ(volumes.front(), 251);
  EXPECT_EQ(volumes[1], 250);
  EXPECT_EQ(volumes.back(), 0);
  EXPECT_EQ(Module.MixVolumeRight, 0);
  Module = ModuleInfo{};
}

TEST(SoundBlasterEdition, EscDuringTheMusicStopsTheCardBeforeReleasingAnything) {
  if (!std::filesystem::exists(std::filesystem::path(ZEPHOR_DATA_DIR) / "DFDTA.DTF"))
    GTEST_SKIP() << "the data files are not generated";
  pc::MachineConfig config;
  config.directory = ZEPHOR_DATA_DIR;
  test::ProgramUnderTest p({"-card1"}, config, ProgramEdition());
  size_t blocks_at_esc = 0, blocks_at_halt = 0;
  p->clock().ScheduleAt(30 * pc::kSecond, [&] {
    blocks_at_esc = p->dos().blocks_allocated();
    p->keyboard().Send(0x01);
  });
  p->port_trace = [&](bool write, uint16_t port, uint8_t value) {
    if (write && port == 0x22C && value == 0xD0 && !blocks_at_halt)
      blocks_at_halt = p->dos().blocks_allocated();
  };
  EXPECT_EQ(ExitCodeOf(MainProgram), 0);
  EXPECT_GT(blocks_at_esc, 3u);  // the screen page, the DMA block, the module's blocks
  EXPECT_EQ(blocks_at_halt, blocks_at_esc);
  EXPECT_EQ(p->dos().blocks_allocated(), 0u);
  EXPECT_TRUE(p->pic().master_mask() & 0x80);         // IRQ 7 masked again
  EXPECT_EQ(p->GetVector(0x0F), p->GetVector(0x0E));  // the BIOS's default handler is back
  Module = ModuleInfo{};
}

// A card on line 2, as an AT wires it: its interrupt arrives through the slave's IR1, behind
// the cascade on the master's line 2. Esc in the middle of a wait (at 3 and 8 s; at 60 s the
// tunnel paces on the frame clock) ends the show from inside that wait, where a second BIOS
// wait is refused.
TEST(SoundBlasterEdition, EscInAWaitKeepsTheResetPulseAndTheCascadeOpen) {
  if (!std::filesystem::exists(std::filesystem::path(ZEPHOR_DATA_DIR) / "DFDTA.DTF"))
    GTEST_SKIP() << "the data files are not generated";
  for (double esc_at : {3.0, 8.0, 60.0}) {
    SCOPED_TRACE(esc_at);
    pc::MachineConfig config;
    config.directory = ZEPHOR_DATA_DIR;
    config.sound_blaster.irq = 2;
    test::ProgramUnderTest p({"-card1"}, config, ProgramEdition());
    bool esc_sent = false;
    p->clock().ScheduleAt(pc::Nanoseconds(esc_at * 1e9), [&] {
      esc_sent = true;
      p->keyboard().Send(0x01);
    });
    pc::Nanoseconds raised = -1, pulse = -1;
    std::vector<uint8_t> master_masks_after_esc;
    p->port_trace = [&](bool write, uint16_t port, uint8_t value) {
      if (!write || !esc_sent) return;
      if (port == 0x226 && value == 1) raised = p->clock().now();
      if (port == 0x226 && value == 0 && raised >= 0) pulse = p->clock().now() - raised;
      if (port == 0x21) master_masks_after_esc.push_back(value);
    };
    EXPECT_EQ(ExitCodeOf(MainProgram), 0);
    EXPECT_GE(pulse, 3 * pc::kMicrosecond);
    for (uint8_t mask : master_masks_after_esc) EXPECT_FALSE(mask & 0x04) << int(mask);
    EXPECT_FALSE(p->pic().master_mask() & 0x04);
    EXPECT_FALSE(p->pic().slave_mask() & 0x02);         // IRQ 9 as the BIOS opened it
    EXPECT_EQ(p->GetVector(0x0A), p->GetVector(0x0B));  // the BIOS's default handler is back
    Module = ModuleInfo{};
  }
}

// Where its starfield's phases C and F end: the two editions differ here, and the starfield
// scene test runs the phases with these numbers for this edition.
TEST(SoundBlasterEdition, EndsTheStarfieldPhasesWhereItsMusicWantsThem) {
  EXPECT_EQ(ProgramEdition().star_phase_c_last, 42);
  EXPECT_EQ(ProgramEdition().star_phase_f_last, 91);
}

}  // namespace
