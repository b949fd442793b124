#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenes/greetings.h"
#include "support/machine_fixture.h"
#include "support/program_fixture.h"
#include "support/scratch_dir.h"
#include "video/pcx_fixture.h"
#include "video/screen.h"

namespace {

using Rgb = pc::Vga::Rgb6;

// A font picture whose cells hold 1 to 144 pixels of colour 57, different from cell to cell,
// and a background without colour 57.
uint8_t FontPixel(int x, int y) {
  int cell = (y / 13) * 24 + x / 13, k = x % 13, j = y % 13;
  if (k == 0 || j == 0) return 0;
  return (k - 1) * 12 + (j - 1) <= cell % 144 ? 57 : 58;
}
uint8_t BackgroundPixel(int x, int y) { return uint8_t(60 + (x + y) % 100); }

test::PcxFile Picture(uint8_t (*pixel)(int, int), int palette_seed) {
  test::PcxFile f;
  for (int y = 0; y < 200; ++y) {
    std::vector<uint8_t> line(320);
    for (int x = 0; x < 320; ++x) line[size_t(x)] = pixel(x, y);
    f.AddLine(line);
  }
  for (size_t i = 0; i < f.palette.size(); ++i) f.palette[i] = uint8_t(i * 5 + palette_seed);
  return f;
}

int InkOf(char c) {
  uint8_t u = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (u < 32 || u > 90) return 0;
  int n = 0;
  for (uint8_t b : GlyphTable[u - 32]) n += b == 57;
  return n;
}

class GreetingsTest : public ::testing::Test {
 protected:
  GreetingsTest() {
    std::memset(GlyphTable, 0, sizeof GlyphTable);
    dir.Write("DRF-LTT.LUK", font.Bytes());
    dir.Write("PC-DSSD.OPS", background.Bytes());
    test::SoundCalls.clear();
    ThisEdition = &test::RecordingEdition();
    VirtualScreen = saved.data();
  }
  ~GreetingsTest() override {
    std::memset(GlyphTable, 0, sizeof GlyphTable);
    ThisEdition = nullptr;
    VirtualScreen = nullptr;
    test::SoundCalls.clear();
  }
  pc::MachineConfig InDirectory() {
    pc::MachineConfig c;
    c.directory = dir.path.string();
    return c;
  }

  test::ScratchDir dir;
  test::PcxFile font = Picture(FontPixel, 1), background = Picture(BackgroundPixel, 2);
  test::MachineUnderTest m{InDirectory()};
  std::vector<uint8_t> saved = std::vector<uint8_t>(64000);
};

// The 24 pages in order, six seconds each, over the background in its own palette with the
// text colour set, and the edition's closing fade at the end.
TEST_F(GreetingsTest, ShowsThePagesOverTheBackgroundThenFades) {
  pc::Nanoseconds start = m->clock().now();
  std::vector<int> ink;  // colour-57 pixels in the middle of each page's six seconds
  m->set_retrace_listener([&] {
    pc::Nanoseconds t = m->clock().now() - start;
    if (t >= pc::Nanoseconds(ink.size() * 6000 + 3000) * pc::kMillisecond)
      ink.push_back(int(std::count(Screen(), Screen() + 64000, uint8_t(57))));
  });
  Greetings();
  m->set_retrace_listener(nullptr);

  EXPECT_EQ(test::SoundCalls, std::vector<std::string>{"closing fade"});
  EXPECT_NEAR(double(m->clock().now() - start) / 1e6, 24 * 6000.0, 50.0);
  std::vector<int> expected;
  for (const PageLines& page : GreetingsPages) {
    int n = 0;
    for (std::string_view line : page)
      for (char c : line.substr(0, 19)) n += InkOf(c);
    expected.push_back(n);
  }
  EXPECT_EQ(ink, expected);
  EXPECT_GT(InkOf('Q'), 0);

  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) wrong += Screen()[y * 320 + x] != BackgroundPixel(x, y);
  EXPECT_EQ(wrong, 0);
  for (int i = 0; i < 256; ++i) {
    Rgb want{uint8_t(background.palette[size_t(i) * 3] >> 2),
             uint8_t(background.palette[size_t(i) * 3 + 1] >> 2),
             uint8_t(background.palette[size_t(i) * 3 + 2] >> 2)};
    if (i == 57) want = {63, 0, 63};
    ASSERT_EQ(m->vga().dac(i), want) << i;
  }
}

}  // namespace
