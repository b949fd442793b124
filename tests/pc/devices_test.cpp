#include <gtest/gtest.h>

#include "support/machine_fixture.h"

namespace {

using test::MachineUnderTest;

TEST(Pic, DeliversByPriorityAndHoldsLowerOnesUntilEndOfInterrupt) {
  MachineUnderTest m;
  pc::Pic& pic = m->pic();
  pic.WritePort(0x21, 0x00);
  pic.WritePort(0xA1, 0x00);
  pic.Raise(5);
  pic.Raise(3);
  pic.Raise(10);
  EXPECT_EQ(pic.Acknowledge(), 0x72);  // IRQ 10 comes through the cascade on IR2
  EXPECT_EQ(pic.master_in_service(), 0x04);
  EXPECT_EQ(pic.Acknowledge(), -1);  // everything else is of lower priority than IR2
  pic.WritePort(0xA0, 0x20);
  pic.WritePort(0x20, 0x20);
  EXPECT_EQ(pic.Acknowledge(), 0x0B);
  pic.Raise(3);  // a second edge while in service collapses into one request
  pic.WritePort(0x20, 0x20);
  EXPECT_EQ(pic.Acknowledge(), 0x0B);
  pic.WritePort(0x20, 0x20);
  pic.WritePort(0x21, 0x20);  // masked: stays requested but is not passed on
  EXPECT_EQ(pic.Acknowledge(), -1);
  pic.WritePort(0x21, 0x00);
  EXPECT_EQ(pic.Acknowledge(), 0x0D);
}

// An AT card on bus line 2 arrives at IRQ 9; the BIOS ends it on the slave and runs the
// INT 0Ah handler written for line 2, which ends it on the master.
int line_two_calls;
TEST(Bios, IrqNineRunsTheLineTwoHandler) {
  MachineUnderTest m;
  line_two_calls = 0;
  m->SetVector(0x0A, m->CodeAddress([] {
    ++line_two_calls;
    pc::TheMachine().Out(0x20, 0x20);
  }));
  m->Out(0x21, uint8_t(m->pic().master_mask() & ~0x04));
  m->pic().Raise(9);
  m->RunUntil(m->clock().now() + pc::kMillisecond);
  EXPECT_EQ(line_two_calls, 1);
  EXPECT_EQ(m->pic().slave_in_service(), 0);
  EXPECT_EQ(m->pic().master_in_service(), 0);
}

TEST(Pit, ProgrammedDivisorSetsTheInterruptRate) {
  MachineUnderTest m;
  m->Out(0x43, 0x36);
  m->Out(0x40, 0xB4);
  m->Out(0x40, 0x47);
  m->RunUntil(100 * pc::kMillisecond);  // the running 18.2 Hz period ends first
  uint64_t before = m->pit().periods_elapsed();
  m->RunUntil(m->clock().now() + 10 * pc::kSecond);
  EXPECT_EQ(m->pit().divisor(), 18356u);
  EXPECT_NEAR(double(m->pit().periods_elapsed() - before), 650.02, 1.0);
}

TEST(Vga, DacReadsFollowTheSingleAddressRegister) {
  MachineUnderTest m;
  m->Out(0x3C8, 10);
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) m->Out(0x3C9, v);
  m->Out(0x3C7, 10);
  EXPECT_EQ(m->In(0x3C7), 3);
  uint8_t got[6];
  for (auto& g : got) g = m->In(0x3C9);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  m->Out(0x3C8, 11);  // after a write index, reads come from the entry before it
  EXPECT_EQ(m->In(0x3C9), 1);
  // An entry changes only once all three components are written.
  pc::Vga::Rgb6 before = m->vga().dac(20);
  m->Out(0x3C8, 20);
  m->Out(0x3C9, 63);
  EXPECT_EQ(m->vga().dac(20), before);
}

TEST(Vga, ModeSetsClearAndLoadTheDefaultPalettes) {
  MachineUnderTest m;
  m->bios().SetVideoMode(0x13);
  const auto& p = m->vga().DefaultGraphicsPalette();
  struct Entry {
    int i;
    pc::Vga::Rgb6 c;
  };
  for (Entry e : {Entry{0, {0, 0, 0}},
                  {6, {0x2A, 0x15, 0}},
                  {31, {63, 63, 63}},
                  {32, {0, 0, 63}},
                  {36, {0x3F, 0, 0x3F}},
                  {44, {0x3F, 0x3F, 0}},
                  {55, {0, 0x10, 0x3F}},
                  {104, {0, 0, 0x1C}},
                  {247, {0x0B, 0x0C, 0x10}},
                  {248, {0, 0, 0}}})
    EXPECT_EQ(p[e.i], e.c) << e.i;
  EXPECT_EQ(m->vga().dac(32), p[32]);
  m->memory().Write8(pc::Vga::kGraphicsBase + 5, 9);
  m->bios().SetVideoMode(0x93);  // bit 7 keeps memory
  EXPECT_EQ(m->memory().Read8(pc::Vga::kGraphicsBase + 5), 9);
  m->bios().SetVideoMode(3);
  EXPECT_EQ(m->memory().Read16(pc::Vga::kTextBase), 0x0720);
}

TEST(Vga, StatusRegisterFollowsModeThirteenTiming) {
  MachineUnderTest m;
  EXPECT_NEAR(1e9 / double(m->vga().frame_ns()), 70.086, 0.001);
  int sync_reads = 0, reads = 0;
  pc::Nanoseconds end = m->clock().now() + 10 * m->vga().frame_ns();
  bool was = false;
  while (m->clock().now() < end) {
    bool sync = m->In(0x3DA) & 0x08;
    sync_reads += sync && !was;
    was = sync;
    ++reads;
  }
  EXPECT_EQ(sync_reads, 10);
  // Spinning lets the clock run to the next change: far fewer reads than microseconds.
  EXPECT_LT(reads, 20000);
}

// Walking from change to change through a frame, and through a later one reached by a leap:
// each line shows for 640 of its 800 dots, the last 49 lines are blank, lines 412-413 are
// the retrace, and the status holds from one change to the next.
TEST(Vga, StatusChangesAtEachLinesEdges) {
  pc::Clock clock;
  pc::Memory memory;
  pc::Vga vga(clock, memory);
  const double line_ns = 800 * 1e9 / 25175000.0;
  for (pc::Nanoseconds frame : {0, 5}) {
    const pc::Nanoseconds frame_start = frame * vga.frame_ns();
    clock.AdvanceTo(frame_start);
    std::vector<std::pair<double, uint8_t>> changes;  // line (fractional), status from there
    while (clock.now() < frame_start + vga.frame_ns()) {
      const pc::Nanoseconds at = clock.now(), next = vga.NextStatusChange();
      const uint8_t status = vga.Status();
      changes.emplace_back(double(at - frame_start) / line_ns, status);
      for (pc::Nanoseconds t : {(at + next) / 2, next - 1}) {
        clock.AdvanceTo(t);
        ASSERT_EQ(vga.Status(), status) << "from line " << changes.back().first;
      }
      clock.AdvanceTo(next);
    }
    ASSERT_EQ(changes.size(), 2u * 400 + 3);
    for (int line = 0; line < 400; ++line) {
      EXPECT_NEAR(changes[2 * line].first, line, 1e-3);
      EXPECT_EQ(changes[2 * line].second, 0);
      EXPECT_NEAR(changes[2 * line + 1].first, line + 0.8, 1e-3);
      EXPECT_EQ(changes[2 * line + 1].second, pc::Vga::kStatusDisplayOff);
    }
    EXPECT_NEAR(changes[800].first, 400, 1e-3);
    EXPECT_NEAR(changes[801].first, 412, 1e-3);
    EXPECT_EQ(changes[801].second, pc::Vga::kStatusDisplayOff | pc::Vga::kStatusVerticalRetrace);
    EXPECT_NEAR(changes[802].first, 414, 1e-3);
    EXPECT_EQ(changes[802].second, pc::Vga::kStatusDisplayOff);
  }
}

TEST(Dos, HeapMeasuresFreeAndLargestAndCoalesces) {
  pc::MachineConfig config;
  config.free_kb = 560;
  MachineUnderTest m(config);
  pc::Dos& dos = m->dos();
  EXPECT_EQ(dos.FreeTotal(), 560u * 1024);
  uint32_t a = dos.Allocate(64000), b = dos.Allocate(100), c = dos.Allocate(1000);
  EXPECT_EQ(a % 16, 0u);
  EXPECT_LT(a + 64000, 0xA0000u);
  EXPECT_TRUE(dos.Release(b));
  EXPECT_FALSE(dos.Release(b));
  EXPECT_EQ(dos.FreeTotal(), 560u * 1024 - 64000 - 1008);
  EXPECT_EQ(dos.LargestFree(), 560u * 1024 - 64000 - 112 - 1008);
  EXPECT_TRUE(dos.Release(a));
  EXPECT_TRUE(dos.Release(c));
  EXPECT_EQ(dos.LargestFree(), 560u * 1024);
  EXPECT_EQ(dos.Allocate(600 * 1024), 0u);
}

TEST(Bios, KeyboardHandlerFillsTheBufferAndDropsBreaks) {
  MachineUnderTest m;
  m->keyboard().Send({0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8, 0x01});
  m->RunUntil(10 * pc::kMillisecond);
  EXPECT_EQ(m->bios().KeysBuffered(), 3);
  EXPECT_EQ(m->memory().Read16(0x41E), 0x1E61);  // 'a'
  EXPECT_EQ(m->memory().Read16(0x422), 0x011B);  // Esc
}

TEST(Dos, TimeOfDayComesFromTheTickCount) {
  pc::MachineConfig config;
  config.start_time_of_day = 12 * 3600 + 34 * 60 + 56;
  MachineUnderTest m(config);
  m->RunUntil(3 * pc::kSecond);
  uint8_t h, mi, s, hs;
  m->dos().GetTime(h, mi, s, hs);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 34);
  EXPECT_NEAR(s + hs / 100.0, 59, 0.12);
}

}  // namespace
