#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/frame_clock.h"
#include "scenes/picture_show.h"
#include "shell/esc_handler.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "support/program_fixture.h"

namespace {

using test::ExitCodeOf;
using test::ProgramUnderTest;

// Runs start-up, then waits frame after frame as a scene would, until the process ends.
int RunShow(pc::Machine& m, double esc_at_seconds) {
  m.clock().ScheduleAt(pc::Nanoseconds(esc_at_seconds * 1e9), [&m] { m.keyboard().Send(0x01); });
  return ExitCodeOf([] {
    StartUp();
    TicksPerFrame = 2;
    for (;;) WaitFrame();
  });
}

TEST(Shutdown, EscAtAnyMomentGivesTheSameEndScreen) {
  std::vector<uint8_t> first_screen;
  for (double at : {1.2, 3.0, 7.7}) {
    ProgramUnderTest p({"x"});
    EXPECT_EQ(RunShow(*p, at), 0) << at;
    EXPECT_EQ(p->vga().mode(), 3);
    EXPECT_EQ(p->bios().cursor_row(), 18);
    EXPECT_EQ(p->bios().cursor_column(), 0);
    std::vector<uint8_t> screen(p->memory().At(pc::Vga::kTextBase),
                                p->memory().At(pc::Vga::kTextBase) + 8000);
    if (first_screen.empty()) first_screen = screen;
    EXPECT_EQ(screen, first_screen) << at;
    // The timer runs at its standard rate again and both vectors are the BIOS's.
    p->RunUntil(p->clock().now() + 100 * pc::kMillisecond);
    EXPECT_EQ(p->pit().divisor(), 65536u);
    EXPECT_EQ(p->GetVector(8), p->bios().timer_handler());
    EXPECT_EQ(p->GetVector(9), p->bios().keyboard_handler());
    EXPECT_EQ(p->dos().blocks_allocated(), 0u);
  }
}

// Its stop step takes machine time with interrupts enabled, as a real one does, while a held
// Esc repeats: the keyboard handler is still installed and runs Shutdown again meanwhile.
const Edition kEscRepeatsDuringStop = [] {
  Edition e = test::RecordingEdition();
  e.sound_stop = [] {
    test::SoundCalls.push_back("stop");
    if (std::count(test::SoundCalls.begin(), test::SoundCalls.end(), "stop") > 1) return;
    pc::Machine& m = pc::TheMachine();
    for (int repeat = 0; repeat < 3; ++repeat) {
      m.keyboard().Send(0x01);
      m.RunUntil(m.clock().now() + 40 * pc::kMillisecond);
    }
  };
  return e;
}();

TEST(Shutdown, HeldEscShutsDownOnce) {
  ProgramUnderTest p({"-card1"}, {}, kEscRepeatsDuringStop);
  EXPECT_EQ(RunShow(*p, 2.0), 0);
  EXPECT_EQ(test::SoundCalls, (std::vector<std::string>{"set up", "after mode set", "start", "stop"}));
  EXPECT_EQ(p->dos().blocks_allocated(), 0u);
}

// Esc in the picture show's waits and fades: the show ends at once, not at the end of the wait
// or the fade it fell in. A step of the slowest fade, its delay and one retrace wait, is the
// most the key may wait for.
TEST(Shutdown, EscEndsThePictureShowAtOnce) {
  if (!std::filesystem::exists(std::filesystem::path(ZEPHOR_DATA_DIR) / "S-GL8A1.YNA"))
    GTEST_SKIP() << "the show's pictures are not generated yet (build the data target)";
  constexpr pc::Nanoseconds kSlowestFadeStep = 70 * pc::kMillisecond + 15 * pc::kMillisecond;
  pc::MachineConfig config;
  config.directory = ZEPHOR_DATA_DIR;
  // Into the first wait, the fades up, the hold, the fade down, the second picture's fade and
  // its last wait.
  for (double after : {1.0, 5.0, 9.5, 12.0, 14.2, 17.0, 24.0}) {
    SCOPED_TRACE(after);
    ProgramUnderTest p({"x"}, config);
    pc::Nanoseconds esc_at = 0;
    EXPECT_EQ(ExitCodeOf([&] {
                StartUp();
                esc_at = p->clock().now() + pc::Nanoseconds(after * 1e9);
                p->clock().ScheduleAt(esc_at, [&p] { p->keyboard().Send(0x01); });
                PictureShow();
              }),
              0);
    EXPECT_EQ(p->vga().mode(), 3) << "the show did not end on the key";
    EXPECT_LT(p->clock().now() - esc_at, kSlowestFadeStep);
  }
}

TEST(KeyboardInterrupt, SwallowsEveryOtherKey) {
  ProgramUnderTest p({"x"});
  for (uint8_t code : {0x1E, 0x9E, 0x39, 0xB9, 0x1C, 0x9C})
    p->clock().ScheduleAt(2 * pc::kSecond, [&p, code] { p->keyboard().Send(code); });
  EXPECT_EQ(RunShow(*p, 3.0), 0);
  EXPECT_EQ(p->bios().KeysBuffered(), 0);
  EXPECT_EQ(LastScanCode, 0x01);
}

TEST(TimerInterrupt, KeepsTheTimeOfDayAtEighteenPointTwoHertz) {
  ProgramUnderTest p({"x"});
  uint32_t ticks_before = 0;
  int code = ExitCodeOf([&] {
    StartUp();
    ticks_before = p->bios().TickCount();
    pc::Nanoseconds start = p->clock().now();
    p->RunUntil(start + 100 * pc::kSecond);
    EXPECT_EQ(p->pit().divisor(), 18356u);
    // 100 s at 1193182 / 65536 Hz, within one tick.
    EXPECT_NEAR(double(p->bios().TickCount() - ticks_before), 1820.65, 1.5);
    EXPECT_NEAR(double(FrameTicks), 100 * 1193182.0 / 18356, 2);
    Shutdown();
  });
  EXPECT_EQ(code, 0);
}

TEST(EndScreenImage, HasItsFrameSplitAndBands) {
  const uint8_t* cells = EndScreenImage + EndScreenHeaderSize;
  auto ch = [&](int r, int c) { return cells[(r * 80 + c) * 2]; };
  auto attr = [&](int r, int c) { return cells[(r * 80 + c) * 2 + 1]; };
  EXPECT_EQ(EndScreenImage[0] | EndScreenImage[1] << 8, 80);
  EXPECT_EQ(EndScreenImage[2] | EndScreenImage[3] << 8, 50);
  EXPECT_EQ(EndScreenImage[4] | EndScreenImage[5] << 8, 8000);
  struct Corner {
    int r, c;
    uint8_t ch;
  };
  for (Corner k : {Corner{0, 0, 0xDA},
                   {0, 79, 0xBF},
                   {2, 0, 0xC3},
                   {2, 39, 0xC2},
                   {2, 79, 0xB4},
                   {17, 0, 0xC0},
                   {17, 39, 0xC1},
                   {17, 79, 0xD9},
                   {1, 0, 0xB3},
                   {1, 79, 0xB3}}) {
    EXPECT_EQ(ch(k.r, k.c), k.ch) << k.r << "," << k.c;
    EXPECT_EQ(attr(k.r, k.c), 8);
  }
  for (int r = 3; r <= 16; ++r)
    for (int c : {0, 39, 79}) EXPECT_EQ(ch(r, c), 0xB3) << r << "," << c;
  for (int c = 1; c < 79; ++c) {
    EXPECT_EQ(ch(0, c), 0xC4);
    EXPECT_EQ(ch(17, c), c == 39 ? 0xC1 : 0xC4);
    if (c != 39) {
      EXPECT_EQ(ch(2, c), 0xC4);
    }
  }
  for (int r = 18; r < 50; ++r)
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(ch(r, c), ' ');
      ASSERT_EQ(attr(r, c), r < 25 ? 7 : 15);
    }
  for (int r = 0; r < 18; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(attr(r, c) & 0xF0, 0) << "black background";
}

// The colours each part of the box may use, and must use in full.
TEST(EndScreenImage, EachPartOfTheBoxHasItsColours) {
  const uint8_t* cells = EndScreenImage + EndScreenHeaderSize;
  auto colours = [&](int row0, int row1, int col0, int col1) {
    std::set<int> seen;
    for (int r = row0; r <= row1; ++r)
      for (int c = col0; c <= col1; ++c)
        if (cells[(r * 80 + c) * 2] != ' ') seen.insert(cells[(r * 80 + c) * 2 + 1]);
    return seen;
  };
  struct Part {
    const char* what;
    int row0, row1, col0, col1;
    std::set<int> attributes;
  };
  const Part parts[] = {
      {"title line", 1, 1, 1, 78, {3, 4, 7, 8, 9, 12, 15}},
      {"left panel", 3, 16, 1, 38, {3, 8, 10}},
      {"left headings", 3, 16, 2, 2, {10}},
      {"left entries", 4, 7, 4, 38, {3, 8}},
      {"right panel", 3, 16, 40, 78, {3, 8, 11, 12}},
      {"right heading", 3, 3, 40, 78, {11}},
  };
  for (const Part& p : parts) EXPECT_EQ(colours(p.row0, p.row1, p.col0, p.col1), p.attributes) << p.what;
}

}  // namespace
