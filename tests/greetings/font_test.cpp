#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenes/greetings.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"
#include "video/pcx_fixture.h"
#include "video/screen.h"

namespace {

// The font picture: grid lines in colour 200 on every 13th pixel, and in the cells a pattern
// of colours 57, 58 and 0 that differs from cell to cell.
uint8_t FontPixel(int x, int y) {
  if (x % 13 == 0 || y % 13 == 0) return 200;
  switch ((x * 31 + y * 17 + x * y) % 5) {
    case 0:
    case 1:
      return 57;
    case 2:
      return 58;
    default:
      return 0;
  }
}

test::PcxFile FontPicture() {
  test::PcxFile f;
  for (int y = 0; y < 200; ++y) {
    std::vector<uint8_t> line(320);
    for (int x = 0; x < 320; ++x) line[size_t(x)] = FontPixel(x, y);
    f.AddLine(line);
  }
  for (size_t i = 0; i < f.palette.size(); ++i) f.palette[i] = 0xFF;
  return f;
}

class FontTest : public ::testing::Test {
 protected:
  FontTest() {
    std::memset(GlyphTable, 0, sizeof GlyphTable);
    dir.Write("DRF-LTT.LUK", FontPicture().Bytes());
  }
  ~FontTest() override { std::memset(GlyphTable, 0, sizeof GlyphTable); }
  pc::MachineConfig InDirectory() {
    pc::MachineConfig c;
    c.directory = dir.path.string();
    return c;
  }
  // Every pixel of the glyph against the cell it must come from.
  void ExpectGlyphIsCell(char ch, int row, int column) {
    SCOPED_TRACE(std::string(1, ch));
    const uint8_t* glyph = GlyphTable[ch - 32];
    int wrong = 0;
    for (int k = 1; k <= 12; ++k)
      for (int j = 1; j <= 12; ++j)
        wrong += glyph[(k - 1) * 12 + (j - 1)] != FontPixel(13 * column + k, 13 * row + j);
    EXPECT_EQ(wrong, 0);
  }

  test::ScratchDir dir;
  test::MachineUnderTest m{InDirectory()};
};

TEST_F(FontTest, LoadFontCutsTheLayoutAndNothingElse) {
  LoadFont();
  struct Cell {
    char ch;
    int row, column;
  };
  std::vector<Cell> cells;
  for (char c = 'A'; c <= 'X'; ++c) cells.push_back({c, 0, c - 'A'});
  cells.insert(cells.end(), {{'Y', 1, 0}, {'Z', 1, 1}});
  for (char c = '0'; c <= '9'; ++c) cells.push_back({c, 1, 2 + c - '0'});
  cells.insert(cells.end(),
               {{'!', 1, 12}, {'?', 1, 13}, {'/', 1, 14}, {' ', 1, 15}, {'-', 2, 0}, {':', 2, 1}});
  std::string cut;
  for (const Cell& c : cells) {
    ExpectGlyphIsCell(c.ch, c.row, c.column);
    cut += c.ch;
  }
  for (int code = 32; code <= 90; ++code) {
    if (cut.find(char(code)) != std::string::npos) continue;
    for (int i = 0; i < 144; ++i) ASSERT_EQ(GlyphTable[code - 32][i], 0) << char(code);
  }
  // The version-5 font picture stays black while it is sampled.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m->vga().dac(i), (pc::Vga::Rgb6{0, 0, 0})) << i;
}

TEST_F(FontTest, CutGlyphsTakesItsRangeUpperCased) {
  LoadFont();
  std::memset(GlyphTable, 0, sizeof GlyphTable);
  CutGlyphs(0, 3, 'x', 'b');  // first above last: nothing
  for (const auto& glyph : GlyphTable)
    for (uint8_t b : glyph) ASSERT_EQ(b, 0);
  CutGlyphs(2, 5, 'y', '[');  // "[" has no place in the table and is skipped
  ExpectGlyphIsCell('Y', 2, 5);
  ExpectGlyphIsCell('Z', 2, 6);
}

}  // namespace
