#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/native/picture_layout.h"

namespace {

using host::Aspect;
using host::FitPicture;

// The largest whole-line picture that fits, centred; never larger than the space.
TEST(PictureLayout, FitsWholeLinesInTheSpaceGiven) {
  struct Case {
    int width, height;
    Aspect aspect;
    int lines, picture_width;
  };
  for (const Case& c :
       {Case{1280, 960, Aspect::FourByThree, 4, 1067}, Case{1024, 704, Aspect::FourByThree, 3, 800},
        Case{1920, 1016, Aspect::FourByThree, 5, 1333}, Case{1280, 960, Aspect::Square, 4, 1280},
        Case{900, 700, Aspect::Square, 2, 640}, Case{100, 100, Aspect::FourByThree, 1, 267}}) {
    auto l = FitPicture(c.width, c.height, c.aspect);
    EXPECT_EQ(l.lines_per_row, c.lines) << c.width << "x" << c.height;
    EXPECT_EQ(l.width, c.picture_width);
    EXPECT_EQ(l.height, 200 * c.lines);
    EXPECT_EQ(l.x, std::max(0, (c.width - l.width) / 2));
  }
}

// Columns are sharp: a whole multiple repeats pixels, any other width mixes only the two
// neighbours at an edge, and a row of one colour stays that colour.
TEST(PictureLayout, ColumnsBlendOnlyAtTheirEdges) {
  std::vector<uint32_t> row(320);
  for (int x = 0; x < 320; ++x) row[size_t(x)] = x % 2 ? 0xFFFFFF : 0x000000;
  for (int width : {640, 800, 1067, 1333, 267}) {
    host::ColumnScaler scaler(width);
    std::vector<uint32_t> out(static_cast<size_t>(width));
    scaler.Scale(row.data(), out.data());
    int blended = 0;
    for (int x = 0; x < width; ++x) {
      uint32_t v = out[size_t(x)];
      ASSERT_EQ(v & 0xFF, (v >> 8) & 0xFF) << width << " at " << x;  // a grey: only black and white mixed
      blended += v != 0 && v != 0xFFFFFF;
    }
    if (width % 320 == 0) EXPECT_EQ(blended, 0) << width;
    else EXPECT_LE(blended, 320) << width;  // at most one mixed column per source edge
    if (width >= 320) {                     // enlarged: the first and last columns are pure
      EXPECT_EQ(out.front(), 0u) << width;
      EXPECT_EQ(out.back(), 0xFFFFFFu) << width;
    }
  }
  std::vector<uint32_t> flat(320, 0x336699);
  host::ColumnScaler scaler(1067);
  std::vector<uint32_t> out(1067);
  scaler.Scale(flat.data(), out.data());
  for (uint32_t v : out) ASSERT_EQ(v, 0x336699u);
}

// A row cut at the window's edge is the whole row's first columns, and nothing is written
// past them (the window's next line lies there).
TEST(PictureLayout, ACutRowIsTheWholeRowsBeginning) {
  std::vector<uint32_t> row(320);
  for (int x = 0; x < 320; ++x) row[size_t(x)] = uint32_t(x * 0x010203) & 0xFFFFFF;
  host::ColumnScaler scaler(1067);
  std::vector<uint32_t> whole(1067);
  scaler.Scale(row.data(), whole.data());
  for (int count : {0, 1, 500, 1066, 1067, 2000}) {
    std::vector<uint32_t> cut(1100, 0xDEADBEEF);
    scaler.Scale(row.data(), cut.data(), count);
    const int shown = std::min(count, 1067);
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + shown, whole.begin())) << count;
    EXPECT_TRUE(std::all_of(cut.begin() + shown, cut.end(), [](uint32_t v) { return v == 0xDEADBEEF; }))
        << count;
  }
}

// Scaled into several window lines at once, each line is the row, cut where asked, and the
// pixels between the lines (past the picture) are left alone.
TEST(PictureLayout, EveryLineOfARowIsTheScaledRow) {
  std::vector<uint32_t> row(320);
  for (int x = 0; x < 320; ++x) row[size_t(x)] = uint32_t(x * 0x030507) & 0xFFFFFF;
  for (int width : {800, 1067}) {
    host::ColumnScaler scaler(width);
    std::vector<uint32_t> one(static_cast<size_t>(width));
    scaler.Scale(row.data(), one.data());
    for (int count : {width, 501}) {
      const int lines = 3, pitch = width + 7;  // pixels
      std::vector<uint32_t> surface(size_t(pitch) * lines, 0xDEADBEEF);
      scaler.Scale(row.data(), surface.data(), count, lines, ptrdiff_t(pitch) * 4);
      for (int l = 0; l < lines; ++l) {
        auto line = surface.begin() + l * pitch;
        EXPECT_TRUE(std::equal(line, line + count, one.begin())) << width << " line " << l;
        EXPECT_TRUE(std::all_of(line + count, line + pitch, [](uint32_t v) { return v == 0xDEADBEEF; }))
            << width << " line " << l;
      }
    }
  }
}

// Every column, at every width the window takes, is the coverage blend of the two pixels
// under it as the per-pixel loop first computed it: its bytes (a * w + b * (256 - w)) >> 8,
// a whole column the pixel itself with its top byte, a blended one with that byte clear.
TEST(PictureLayout, EveryColumnIsThePerPixelBlend) {
  std::vector<uint32_t> row(320);
  uint32_t seed = 5;
  for (uint32_t& p : row) p = seed = seed * 1103515245u + 12345u;  // top bytes set too
  for (int width : {267, 320, 641, 800, 1067, 1333, 1600, 2135}) {
    host::ColumnScaler scaler(width);
    std::vector<uint32_t> out(size_t(width) + 1, 0xDEADBEEF);
    scaler.Scale(row.data(), out.data());
    ASSERT_EQ(out.back(), 0xDEADBEEFu) << width;
    const double step = 320.0 / width;
    for (int x = 0; x < width; ++x) {
      const double a = x * step;
      const int i = std::min(int(a), 319);
      int w = int(std::lround(256.0 * std::min(1.0, (std::min(a + step, double(i + 1)) - a) / step)));
      if (i == 319) w = 256;
      uint32_t expected = row[size_t(i)];
      if (w != 256) {
        expected = 0;
        for (int shift : {0, 8, 16}) {
          const uint32_t l = row[size_t(i)] >> shift & 0xFF, r = row[size_t(i) + 1] >> shift & 0xFF;
          expected |= (l * uint32_t(w) + r * uint32_t(256 - w)) >> 8 << shift;
        }
      }
      ASSERT_EQ(out[size_t(x)], expected) << width << " at " << x;
    }
  }
}

}  // namespace
