/*
 * Checks the ring tunnel from its tables up to the complete scene. The fixture fills the tables
 * and points VirtualScreen at a page of its own, so a test can draw and then read back the pixels.
 * Rule tests set the globals PX and PY first, because RingRule reads them. DrawRings takes the
 * placement of its dots from a rule, and PresentFrame moves the finished page to the screen. The
 * last test runs RingTunnel on a started-up program and samples its state at each frame end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/frame_clock.h"
#include "scene_fixture.h"
#include "scenes/ring_tunnel.h"
#include "video/screen.h"

namespace {

using Rgb = pc::Vga::Rgb6;

// What SetRingColors(21, 64, 42) leaves in entries 32 down to 16.
const Rgb kRingColours[17] = {{21, 0, 42}, {17, 60, 38}, {13, 56, 34}, {9, 52, 30}, {5, 48, 26}, {1, 44, 22},
                              {0, 40, 18}, {0, 36, 14},  {0, 32, 10},  {0, 28, 6},  {0, 24, 2},  {0, 20, 0},
                              {0, 16, 0},  {0, 12, 0},   {0, 8, 0},    {0, 4, 0},   {0, 0, 0}};

// The tables, and a virtual screen of its own to draw into.
class RingsTest : public ::testing::Test {
 protected:
  // The tables must be filled before a point is plotted, and drawing goes through the
  // VirtualScreen pointer, so both are set before the test body runs.
  void SetUp() override {
    PrecomputeTables();
    VirtualScreen = page.data();
  }
  // The pointer is global and outlives the fixture, so it is reset before page is freed.
  void TearDown() override { VirtualScreen = nullptr; }
  // The pixels drawn so far, as (x, y, colour).
  std::vector<std::tuple<int, int, int>> Drawn() const {
    std::vector<std::tuple<int, int, int>> d;
    // Index 32161 is column 161 of row 100. A dot drawn in colour 0 looks like no dot and is left
    // out.
    for (int i = 0; i < 64000; ++i)
      if (page[i]) d.emplace_back(i % 320, i / 320, page[i]);
    return d;
  }
  test::MachineUnderTest m;
  std::vector<uint8_t> page = std::vector<uint8_t>(64000, 0);
};

TEST_F(RingsTest, TablesHoldRoundedSinesBackToBack) {
  // RingSine takes positions 0 to 449, DriftY 450 to 705 and DriftX 706 to 961. RingSine spans 450
  // degrees so that an angle up to 359 plus a shift of 90 stays inside it. The drift tables make
  // one turn in 256 steps, so 64 is a quarter turn.
  const std::pair<int, int16_t> cases[] = {{0, 0},        {30, 64},         {45, 91},         {90, 128},
                                           {180, 0},      {181, -2},        {270, -128},      {449, 128},
                                           {450 + 0, 0},  {450 + 64, 20},   {450 + 192, -20}, {706 + 0, 80},
                                           {706 + 64, 0}, {706 + 128, -80}, {961, 80}};
  for (auto [position, value] : cases) EXPECT_EQ(RingTable[position], value) << position;
  EXPECT_EQ(RingSine[30], 64);
  EXPECT_EQ(DriftY[64], 20);
  EXPECT_EQ(DriftX[128], -80);
  // Positions outside 0 to 961 read as 0. Drawing depends on this: phase 5 can produce a shift of
  // -134, which at angle 0 lies before the table.
  for (int position : {-1, -134, 962, 5000}) EXPECT_EQ(RingTableAt(position), 0) << position;
}

TEST_F(RingsTest, SetRingColorsStepsDownByFourFromEntry32) {
  // The neighbours on both sides are read first, to show that the change stops at entries 16 and
  // 32.
  const Rgb below = m->vga().dac(15), above = m->vga().dac(33);
  SetRingColors(21, 64, 42);
  // Each component falls by 4 per entry and stops at 0 on its own: {1, 44, 22} is followed by {0,
  // 40, 18}.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(m->vga().dac(32 - i), kRingColours[i]) << 32 - i;
  EXPECT_EQ(m->vga().dac(15), below);
  EXPECT_EQ(m->vga().dac(33), above);
}

// One call of PlotRingPoint and the pixel it should leave; at is empty when the dot is clipped.
struct Dot {
  int16_t dx, dy, rx, ry, angle, shift;
  std::optional<std::pair<int, int>> at;
};

TEST_F(RingsTest, PlotRingPointWrapsShiftsAndClipsToTheInnerScreen) {
  // The expected column is 160 + dx + (table[angle + shift] * rx >> 7) and the row 100 + dy +
  // (table[angle] * ry >> 7), with the product cut to 16 bits. Angle 270 with shift -400 asks for
  // position -130, which reads 0, so dx 7 gives column 167.
  const Dot cases[] = {
      {33, 0, 320, 216, 0, 90, {{1, 100}}},       // 128 * 320 wraps to -24576, >> 7 = -192
      {32, 0, 320, 216, 0, 90, std::nullopt},     // column 0 is never drawn
      {0, 0, 1, 1, 181, 0, {{159, 99}}},          // -2 >> 7 rounds down to -1
      {0, 0, 50, 50, 90, 90, {{160, 150}}},       // position 180 across, 90 down
      {7, 0, 100, 100, 270, -400, std::nullopt},  // y = 100 - 100: row 0 is never drawn
      {7, 1, 100, 100, 270, -400, {{167, 1}}},    // below the table across
      {-5, 0, 100, 100, 970, 62, {{155, 100}}},   // beyond the table both ways
      {159, 99, 9, 9, 0, 0, {{319, 199}}},       {160, 0, 9, 9, 0, 0, std::nullopt},
      {0, 100, 9, 9, 0, 0, std::nullopt},        {-160, 0, 9, 9, 0, 0, std::nullopt},
      {1024, 0, 119, 9, 0, 90, std::nullopt},
  };
  for (const Dot& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy << " rx " << c.rx << " angle "
                                    << c.angle << " shift " << c.shift);
    // Without this, dots of earlier cases would be counted as well.
    std::fill(page.begin(), page.end(), 0);
    PlotRingPoint(c.dx, c.dy, c.rx, c.ry, c.angle, 23, c.shift);
    auto drawn = Drawn();
    if (!c.at) {
      EXPECT_TRUE(drawn.empty());
    } else {
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0], std::make_tuple(c.at->first, c.at->second, 23));
    }
  }
}

struct RingsFrom {
  int16_t r0;
  size_t rings;
  int16_t last_radius;
  uint8_t last_colour;
};

TEST_F(RingsTest, DrawRingsStepsRadiusAndColourOnMultiplesOfThree) {
  // Each ring as one column: the dot of angle a at (r, 1 + a / 5).
  auto columns = [](std::vector<int16_t>& radii) {
    // The returned rule holds a reference to radii, so the vector must outlive it. Angle 0 comes
    // once per ring, so each radius is recorded once. With rx and ry at 0 the table adds nothing
    // and the column is r itself.
    return [&radii](int16_t r, int16_t a) {
      if (a == 0) radii.push_back(r);
      return RingDots{int16_t(r - 160), int16_t(a / 5 - 99), 0, 0, 90};
    };
  };
  std::vector<int16_t> radii;
  DrawRings(5, columns(radii));
  EXPECT_EQ(radii,
            (std::vector<int16_t>{5,  6,  8,  10, 12,  15,  19,  23,  27,  32,  37,  42,  48,  55,  62,
                                  69, 77, 85, 93, 102, 112, 122, 132, 143, 154, 165, 177, 190, 203, 216}));
  // The gap to the next radius is the colour less 18: radius 27 has colour 23, so 32 follows, and
  // 190 with colour 31 leads to 203.
  const uint8_t colours[30] = {19, 20, 20, 20, 21, 22, 22, 22, 23, 23, 23, 24, 25, 25, 25,
                               26, 26, 26, 27, 28, 28, 28, 29, 29, 29, 30, 31, 31, 31, 0};
  for (size_t i = 0; i < radii.size(); ++i)
    for (int row = 1; row <= 72; ++row)
      ASSERT_EQ(page[row * 320 + radii[i]], colours[i]) << "ring " << radii[i] << " row " << row;
  EXPECT_EQ(Drawn().size(), 29u * 72);  // the outermost ring is in the background colour

  for (const RingsFrom& c : {RingsFrom{10, 30, 209, 31}, RingsFrom{40, 28, 213, 31}}) {
    std::fill(page.begin(), page.end(), 0);
    // The rule appends to radii, so those of the previous pass have to go first.
    radii.clear();
    DrawRings(c.r0, columns(radii));
    EXPECT_EQ(radii.size(), c.rings) << c.r0;
    EXPECT_EQ(radii.back(), c.last_radius) << c.r0;
    EXPECT_EQ(page[1 * 320 + c.last_radius], c.last_colour) << c.r0;
  }
}

struct RuleCase {
  int phase;
  int16_t t, r, a, px, py;
  RingDots want;
};

TEST_F(RingsTest, EachPhaseHasItsOwnDotRule) {
  // In phases 3 to 5 the drift index is (200 - r + PX or PY) mod 255: r 216 with 300 gives 284 mod
  // 255 = 29, and r 50 with 300 gives 195.
  const RuleCase cases[] = {
      {1, 0, 5, 0, 0, 0, {115, 0, 35, 5, 90}},               // dx = RingSine[64]
      {1, 99, 50, 250, 0, 0, {80, 0, 80, 50, 90}},           // position 710 lies in DriftX
      {2, 0, 213, 0, 2, 2, {0, 0, 213, 213, 90}},            // position -9 reads 0
      {2, 10, 50, 0, 0, 32, {0, -72, 55, 50, 90}},           // RingSine[214]
      {3, 209, 216, 0, 300, 300, {61, 13, 320, 216, 90}},    // DriftX[29], DriftY[29]
      {4, 101, 50, 0, 300, 300, {6, -20, 50, 100, 90}},      // DriftX[195], DriftY[195]
      {5, 449, 10, 0, 490, 490, {-41, -17, 122, 10, -134}},  // index (200 - 10 + 490) mod 255
      {6, 300, 50, 0, 512, 7, {512, 0, 50, 125, 90}},
  };
  for (const RuleCase& c : cases) {
    PX = c.px;
    PY = c.py;
    RingDots d = RingRule{c.phase, c.t}(c.r, c.a);
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " t " << c.t << " r " << c.r);
    EXPECT_EQ(d.dx, c.want.dx);
    EXPECT_EQ(d.dy, c.want.dy);
    EXPECT_EQ(d.rx, c.want.rx);
    EXPECT_EQ(d.ry, c.want.ry);
    EXPECT_EQ(d.shift, c.want.shift);
  }
}

TEST_F(RingsTest, RingsPlacedWholeDrawWhatTheDotByDotRuleDraws) {
  struct Frame {
    int phase;
    int16_t t, r0, px, py;
  };
  const Frame frames[] = {{2, 0, 40, 2, 2},      {2, 84, 124, 80, 300},  {3, 209, 3, 300, 300},
                          {4, 101, 1, 700, 900}, {5, 449, 10, 490, 490}, {5, 200, 10, -30, 7},
                          {6, 300, 10, 0, 7},    {6, 605, 10, 64, 7}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << "phase " << f.phase << " t " << f.t);
    PX = f.px;
    PY = f.py;
    const RingRule rule{f.phase, f.t};
    // Placing a ring whole is valid only when the placement does not depend on the angle. Phase 1
    // has to be refused, as checked after the loop.
    ASSERT_TRUE(SameForEveryDot(rule));
    std::fill(page.begin(), page.end(), uint8_t(0));
    DrawRings(f.r0, rule);
    const std::vector<uint8_t> whole = page;
    std::fill(page.begin(), page.end(), uint8_t(0));
    // The lambda hides the rule's type from DrawRings, so this page serves as the reference for
    // the first one.
    DrawRings(f.r0, [&](int16_t r, int16_t a) { return rule(r, a); });  // asked dot by dot
    EXPECT_EQ(page, whole);
    // Two blank pages would also compare equal, so each frame must have drawn something.
    EXPECT_FALSE(Drawn().empty());
  }
  EXPECT_FALSE(SameForEveryDot(RingRule{1, 0}));
}

TEST_F(RingsTest, TheLastFramesOfPhaseSixLieRightOfTheScreen) {
  // In phase 6 dx is PX and rx is the radius. Starting from 10 the outermost ring is 209, so PX
  // 512 puts its leftmost dot at 160 + 512 - 209 = 463, beyond column 319.
  const std::pair<int16_t, int16_t> frames[] = {{608, 512}, {609, 1024}};
  for (auto [t, px] : frames) {
    PX = px;
    DrawRings(10, RingRule{6, t});
    EXPECT_TRUE(Drawn().empty()) << t;
  }
  // With PX at 0 dots do appear, so the blank pages above come from the offset.
  PX = 0;
  DrawRings(10, RingRule{6, 599});
  EXPECT_FALSE(Drawn().empty());
}

TEST_F(RingsTest, PresentFrameShowsThePageAndClearsIt) {
  SetVideoMode(0x13);
  page[0] = 3;
  page[63999] = 4;
  // This leftover must turn to 0, which shows that the black parts of the page are copied too.
  Screen()[500] = 9;
  PresentFrame();
  EXPECT_EQ(Screen()[0], 3);
  EXPECT_EQ(Screen()[63999], 4);
  EXPECT_EQ(Screen()[500], 0);
  EXPECT_TRUE(Drawn().empty());
}

TEST(RingTunnelScene, RunsSixPhasesOnTwoTickFramesAndEndsDarkAndEmpty) {
  test::SceneUnderTest s;
  struct Probe {
    int16_t px, py;
    Rgb c31;
    bool operator==(const Probe&) const = default;
  };
  std::vector<Probe> probes;
  s.on_frame_end([&] { probes.push_back({PX, PY, s->vga().dac(31)}); });
  // -1 means that the scene returned without ending the program.
  ASSERT_EQ(test::ExitCodeOf(RingTunnel), -1);

  // Phase frame counts and the frames after which they fade.
  const std::tuple<int, int, int> phases[] = {{100, -1, -1},   {85, 54, 84},    {210, 169, 209},
                                              {175, 124, 174}, {450, 399, 449}, {610, 599, 609}};
  std::string fades;
  for (auto [frames, first, last] : phases)
    for (int t = 0; t < frames; ++t) fades += t >= first && t <= last ? 'p' : '-';
  EXPECT_EQ(s.fades(), fades);
  ASSERT_EQ(s.frame_ends().size(), 1630u);
  ASSERT_EQ(probes.size(), 1630u);

  // The accumulators at each phase's last frame, and colour 31 five fade steps into a phase.
  const Rgb after_five_by_2{7, 50, 28}, after_five_by_1{12, 55, 33};
  // A probe comes before its own frame's fade. Phase 2 fades from its frame 54, so at frame 59
  // five steps of two have taken {17, 60, 38} to {7, 50, 28}, and at frame 84 thirty steps have
  // reached black.
  const std::pair<size_t, Probe> checks[] = {{99, {2, 2, kRingColours[1]}},
                                             {184, {87, 257, {0, 0, 0}}},
                                             {100 + 59, {62, 182, after_five_by_2}},
                                             {185 + 174, {787, 1132, after_five_by_1}},
                                             {394, {927, 1307, {0, 20, 0}}},
                                             {395 + 129, {1577, 2087, after_five_by_1}},
                                             {569, {1802, 2357, {0, 10, 0}}},
                                             {570 + 404, {3422, 4787, after_five_by_1}},
                                             {1019, {3602, 5057, {0, 10, 0}}},
                                             {1020 + 598, {0, 5057, kRingColours[1]}},
                                             {1020 + 604, {32, 5057, after_five_by_2}}};
  for (auto [frame, want] : checks) {
    EXPECT_EQ(probes[frame].px, want.px) << "frame " << frame;
    EXPECT_EQ(probes[frame].py, want.py) << "frame " << frame;
    EXPECT_EQ(probes[frame].c31, want.c31) << "frame " << frame;
  }
  // Times are in nanoseconds, so 1e4 allows 10 microseconds of drift from two ticks.
  for (size_t i = 1; i < 100; ++i)
    ASSERT_NEAR(double(s.frame_ends()[i] - s.frame_ends()[i - 1]), 2.0 * double(s.tick_ns()), 1e4)
        << "frame " << i;

  // Eleven fade steps of two from the colours set before phase 6.
  auto down22 = [](Rgb c) {
    // The subtraction is done in int and held at 0; in a byte, 20 - 22 would wrap to 254.
    for (auto& v : c) v = uint8_t(std::max(int(v) - 22, 0));
    return c;
  };
  EXPECT_EQ(s->vga().dac(0), down22({0, 0, 5}));
  for (int i = 1; i < 16; ++i) EXPECT_EQ(s->vga().dac(i), (Rgb{0, 0, 0})) << i;
  for (int i = 1; i < 17; ++i) EXPECT_EQ(s->vga().dac(32 - i), down22(kRingColours[i])) << 32 - i;
  // The fades cover entries 0 to 31, so this one keeps its full colour.
  EXPECT_EQ(s->vga().dac(32), kRingColours[0]);
  for (int i = 0; i < 64000; ++i) {
    ASSERT_EQ(Screen()[i], 0) << i;
    ASSERT_EQ(VirtualScreen[i], 0) << i;
  }
  // PX doubles from frame to frame at the end: 32 at frame 604 of phase 6, 512 at 608 and 1024 at
  // 609.
  EXPECT_EQ(PX, 2048);  // doubled once more after the last frame
}

}  // namespace
