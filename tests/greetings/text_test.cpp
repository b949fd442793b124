#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scenes/greetings.h"
#include "support/machine_fixture.h"
#include "video/screen.h"

namespace {

constexpr int A = 'A' - 32;

class TextTest : public ::testing::Test {
 protected:
  TextTest() {
    SetVideoMode(0x13);
    std::memset(GlyphTable, 0, sizeof GlyphTable);
    // An uneven "A" of colours 57, 58 and 0, so a transposed or shifted glyph shows.
    for (int i = 0; i < 144; ++i) GlyphTable[A][i] = i % 3 == 1 || i % 7 == 3 ? 57 : i % 3 == 0 ? 58 : 0;
    VirtualScreen = saved.data();
  }
  ~TextTest() override {
    std::memset(GlyphTable, 0, sizeof GlyphTable);
    VirtualScreen = nullptr;
  }
  std::vector<uint8_t> ScreenBytes() { return {Screen(), Screen() + 64000}; }
  void Solid(char from, char to) {
    for (int c = from; c <= to; ++c) std::fill_n(GlyphTable[c - 32], 144, 57);
  }

  test::MachineUnderTest m;
  std::vector<uint8_t> saved = std::vector<uint8_t>(64000);
};

TEST_F(TextTest, DrawsOnlyTheColour57PixelsColumnByColumn) {
  std::fill_n(Screen(), 64000, 3);
  DrawText(100, 50, "A");
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int k = x - 100, j = y - 50;
      bool ink = k >= 1 && k <= 12 && j >= 1 && j <= 12 && GlyphTable[A][(k - 1) * 12 + (j - 1)] == 57;
      wrong += Screen()[y * 320 + x] != (ink ? 57 : 3);
    }
  EXPECT_EQ(wrong, 0);
}

// Texts that must draw exactly what an "A" drawn at the given offsets draws.
TEST_F(TextTest, CharactersWithoutGlyphsDrawNothingButAdvance) {
  struct Case {
    std::string text;
    std::vector<int> a_at;
  } cases[] = {
      {"a", {0}},
      {"AA", {0, 12}},
      {"A.A", {0, 24}},
      {"A~A", {0, 24}},
      {"A\xE9"
       "A",
       {0, 24}},
      {"a\x80\xFF a", {0, 48}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::fill_n(Screen(), 64000, 0);
    for (int dx : c.a_at) DrawText(int16_t(40 + dx), 60, "A");
    std::vector<uint8_t> expected = ScreenBytes();
    std::fill_n(Screen(), 64000, 0);
    DrawText(40, 60, c.text);
    EXPECT_TRUE(ScreenBytes() == expected);
  }
}

struct Box {
  int left = 320, right = -1, top = 200, bottom = -1;
};

// The page as it stands while it is held: the first retrace after ShowPage has drawn it.
std::vector<uint8_t> HeldPage(pc::Machine& machine, const PageLines& page) {
  std::vector<uint8_t> held;
  machine.set_retrace_listener([&] {
    if (held.empty()) held.assign(Screen(), Screen() + 64000);
  });
  ShowPage(page);
  machine.set_retrace_listener(nullptr);
  return held;
}

TEST_F(TextTest, LinesAreCutCentredAndSpacedTwentyRowsApart) {
  Solid('A', 'Z');
  struct Case {
    int line;
    std::string text;
    Box box;
  } cases[] = {
      {0, std::string(19, 'A'), {47, 274, 11, 22}},
      {8, "A", {155, 166, 171, 182}},
      {4, std::string(25, 'B'), {47, 274, 91, 102}},
      {2, "AB", {149, 172, 51, 62}},
      {5, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PageLines page;
    page[size_t(c.line)] = c.text;
    std::vector<uint8_t> held = HeldPage(*m, page);
    ASSERT_EQ(held.size(), 64000u);
    Box box;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (held[size_t(y * 320 + x)] == 57)
          box = {std::min(box.left, x), std::max(box.right, x), std::min(box.top, y),
                 std::max(box.bottom, y)};
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.right, c.box.right);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.bottom, c.box.bottom);
  }
}

TEST_F(TextTest, APageIsHeldSixSecondsAndLeavesTheScreenAsItFoundIt) {
  Solid('A', 'Z');
  for (int i = 0; i < 64000; ++i) Screen()[i] = uint8_t(i % 251);
  std::vector<uint8_t> before = ScreenBytes();
  pc::Nanoseconds start = m->clock().now();
  std::vector<uint8_t> held =
      HeldPage(*m, {"THE", "QUICK", "BROWN", "FOX", "JUMPS", "OVER", "THE", "LAZY", "DOG"});
  EXPECT_NEAR(double(m->clock().now() - start) / 1e6, 6000.0, 1.0);
  EXPECT_FALSE(held == before);
  EXPECT_TRUE(ScreenBytes() == before);
}

}  // namespace
