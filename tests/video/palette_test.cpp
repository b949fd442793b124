/*
 * Checks fades, the screen flash and the retrace wait by their effect on an emulated VGA. The
 * tests put known colours in the DAC, call the video function and compare entries, port writes or
 * the emulated clock. Those functions take no machine argument, so the fixture's machine has to
 * exist before they are called; each test gets a fresh one.
 */
#include <gtest/gtest.h>

#include "support/machine_fixture.h"
#include "video/screen.h"

namespace {

using Rgb = pc::Vga::Rgb6;

class PaletteTest : public ::testing::Test {
 protected:
  Rgb Entry(int i) { return m->vga().dac(i); }
  void Set(int i, Rgb c) { m->vga().set_dac(i, c); }
  test::MachineUnderTest m;
};

TEST_F(PaletteTest, FadeUpReachesTheTableThroughTheSixBitWrap) {
  PaletteTable target{};
  target[0] = 10;  // red of entry 0
  Set(0, {40, 0, 0});
  int steps = 0;
  while (Entry(0)[0] != 10) {
    FadeUpStep(0, 0, target);
    ++steps;
  }
  EXPECT_EQ(steps, 34);  // 23 up to 63, one to 0, ten more
}

TEST_F(PaletteTest, FadeUpIncludesLastAndLeavesTheRest) {
  BlackPalette();
  PaletteTable target;
  for (size_t i = 0; i < target.size(); ++i) target[i] = uint8_t(i % 64);
  // One step moves a component by at most one, so 63 steps reach the largest target from black;
  // the 64th shows that a component on its target stays there.
  for (int i = 0; i < 64; ++i) FadeUpStep(0, 7, target);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Entry(i), (Rgb{target[i * 3], target[i * 3 + 1], target[i * 3 + 2]})) << i;
  for (int i = 8; i < 256; ++i) EXPECT_EQ(Entry(i), (Rgb{0, 0, 0})) << i;
}

TEST_F(PaletteTest, FadeDownExcludesLastAndNeverWraps) {
  for (int i = 0; i < 256; ++i) Set(i, {1, 2, 63});
  // A component smaller than the step stops at 0: red 1 less 2 gives 0, not 63.
  FadeDownStep(32, 48, 2);
  EXPECT_EQ(Entry(31), (Rgb{1, 2, 63}));
  EXPECT_EQ(Entry(32), (Rgb{0, 0, 61}));
  EXPECT_EQ(Entry(47), (Rgb{0, 0, 61}));
  EXPECT_EQ(Entry(48), (Rgb{1, 2, 63}));
  FadeDownStep(0, 254, 1);
  EXPECT_EQ(Entry(253), (Rgb{0, 1, 62}));
  EXPECT_EQ(Entry(254), (Rgb{1, 2, 63}));
  EXPECT_EQ(Entry(255), (Rgb{1, 2, 63}));
}

TEST_F(PaletteTest, ColoursAreSixBitsAndBlackPaletteReachesAll) {
  SetColor(32, 21, 64, 42);
  EXPECT_EQ(Entry(32), (Rgb{21, 0, 42}));
  BlackPalette();
  EXPECT_EQ(Entry(255), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(32), (Rgb{0, 0, 0}));
}

TEST_F(PaletteTest, FadeUpOverTheWholeTableTouchesEachEntryOnce) {
  int dac_writes = 0;
  // An entry's index goes to port 0x3C8 before its colour, so index writes count the entries
  // touched.
  m->port_trace = [&](bool write, uint16_t port, uint8_t) { dac_writes += write && port == 0x3C8; };
  PaletteTable target{};
  FadeUpStep(0, 255, target);
  EXPECT_EQ(dac_writes, 256);
}

TEST_F(PaletteTest, FlashScreenFadesColourZeroOverSixteenRetraces) {
  SetVideoMode(0x13);
  Screen()[1234] = 7;
  Set(1, {5, 5, 5});
  pc::Nanoseconds start = m->clock().now();
  FlashScreen();
  EXPECT_EQ(Screen()[1234], 0);
  EXPECT_EQ(Entry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(1), (Rgb{5, 5, 5}));
  double frames = double(m->clock().now() - start) / double(m->vga().frame_ns());
  EXPECT_GT(frames, 15.0);
  EXPECT_LE(frames, 16.01);
}

TEST_F(PaletteTest, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  const pc::Nanoseconds frame = m->vga().frame_ns();
  for (double start_line : {0.0, 412.5, 430.0}) {
    // Rounds up to a frame boundary still ahead, so that each start line lies in the future.
    pc::Nanoseconds base = (m->clock().now() / frame + 1) * frame;
    m->RunUntil(base + pc::Nanoseconds(start_line * frame / 449));
    WaitRetrace();
    EXPECT_TRUE(m->vga().Status() & pc::Vga::kStatusVerticalRetrace) << start_line;
    double line = double(m->clock().now() % frame) * 449 / double(frame);
    // The tolerance is under half a line, so a wait that returned at once from 412.5 would fail
    // here.
    EXPECT_NEAR(line, 412, 0.2) << start_line;
    // Called during a retrace, it waits for the next one rather than returning at once.
    if (start_line == 412.5) {
      EXPECT_GT(m->clock().now() - base, frame / 2);
    }
  }
}

}  // namespace
