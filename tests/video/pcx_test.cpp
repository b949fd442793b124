#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/machine_fixture.h"
#include "support/scratch_dir.h"
#include "video/pcx.h"
#include "video/pcx_fixture.h"
#include "video/screen.h"

namespace {

using Rgb = pc::Vga::Rgb6;

class PcxTest : public ::testing::Test {
 protected:
  pc::MachineConfig InDirectory() {
    pc::MachineConfig c;
    c.directory = dir.path.string();
    return c;
  }
  void Load(const test::PcxFile& file) {
    dir.Write("PIC.PCX", file.Bytes());
    LoadPcx("PIC.PCX");
  }
  uint8_t At(int x, int y) { return Screen()[y * 320 + x]; }
  void SparsePicture(uint64_t size);

  test::ScratchDir dir;
  test::MachineUnderTest m{InDirectory()};
};

uint8_t Pixel(int line, int column) { return uint8_t((line * 5 + column * 3) % 251); }

// Every line of the picture as Pixel(line, column), run-length encoded.
test::PcxFile Picture(int16_t lines, uint16_t line_length) {
  test::PcxFile f;
  f.ymax = int16_t(lines - 1);
  f.bytes_per_line = line_length;
  for (int l = 0; l < lines; ++l) {
    std::vector<uint8_t> px(line_length);
    for (int c = 0; c < line_length; ++c) px[size_t(c)] = Pixel(l, c);
    f.AddLine(px);
  }
  for (size_t i = 0; i < f.palette.size(); ++i) f.palette[i] = uint8_t(i);
  return f;
}

TEST_F(PcxTest, FullScreenPictureByVersion) {
  for (uint8_t version : {5, 3}) {
    SCOPED_TRACE(int(version));
    test::PcxFile f = Picture(200, 320);
    f.version = version;
    PicturePalette.fill(0xEE);
    Load(f);

    EXPECT_EQ(m->vga().mode(), 0x13);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) wrong += At(x, y) != Pixel(y, x);
    EXPECT_EQ(wrong, 0);
    for (size_t i = 0; i < 768; ++i)
      ASSERT_EQ(PicturePalette[i], version == 5 ? f.palette[i] >> 2 : f.palette[i]) << i;
    if (version == 5) {
      EXPECT_EQ(PicturePalette[255], 63);
      EXPECT_EQ(PicturePalette[3], 0);
    }
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(m->vga().dac(i), (version == 5 ? Rgb{0, 0, 0} : pc::Vga::DefaultGraphicsPalette()[size_t(i)]))
          << i;
    EXPECT_EQ(m->dos().open_files(), 0);
  }
}

// Encoded streams and the rows they must give; the lines are `width` wide.
struct DecodeCase {
  const char* what;
  uint16_t width;
  int16_t lines;
  std::vector<uint8_t> data;
  std::vector<std::vector<uint8_t>> rows;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class PcxDecodeTest : public PcxTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PcxDecodeTest, GivesTheRows) {
  const DecodeCase& c = GetParam();
  test::PcxFile f;
  f.xmax = int16_t(c.width - 1);
  f.bytes_per_line = c.width;
  f.ymax = int16_t(c.lines - 1);
  f.data = c.data;
  Load(f);
  for (size_t y = 0; y < c.rows.size(); ++y) {
    std::vector<uint8_t> row(Screen() + y * 320, Screen() + y * 320 + c.rows[y].size());
    EXPECT_EQ(row, c.rows[y]) << "row " << y;
  }
}

std::vector<std::vector<uint8_t>> Repeat(const std::vector<uint8_t>& row, int times) {
  return std::vector<std::vector<uint8_t>>(size_t(times), row);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PcxDecodeTest,
    ::testing::Values(
        DecodeCase{"overshoot of 7 begins the next line",
                   10,
                   2,
                   {1, 2, 3, 4, 5, 0xC0 | 12, 0x77, 8, 9, 10},
                   {{1, 2, 3, 4, 5, 0x77, 0x77, 0x77, 0x77, 0x77},
                    {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 8, 9, 10}}},
        DecodeCase{"count 0 consumes its value and writes nothing",
                   4,
                   1,
                   {1, 0xC0, 0x55, 2, 0xC2, 0x33, 0x00},
                   {{1, 2, 0x33, 0x33, 0}}},
        DecodeCase{"0xBF and below are pixels of their own", 3, 1, {0xBF, 0x80, 0x00}, {{0xBF, 0x80, 0x00}}},
        DecodeCase{"a run of 63 over one-pixel lines fills 63 of them",
                   1,
                   64,
                   {0xFF, 0x42, 0x07},
                   [] {
                     auto rows = Repeat({0x42}, 63);
                     rows.push_back({0x07});
                     return rows;
                   }()}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Where lines land: the rows from Ymin, at most 320 columns from column 0, nothing outside
// the screen, and every line decoded in order.
struct GeometryCase {
  const char* what;
  int16_t xmin, xmax, ymin, ymax;
  uint8_t planes;
  uint16_t bytes_per_line;
  int shown;  // columns of each drawn row
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.what; }

class PcxGeometryTest : public PcxTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PcxGeometryTest, PlacesTheLines) {
  const GeometryCase& c = GetParam();
  SCOPED_TRACE(c.what);
  int lines = c.ymax >= c.ymin ? c.ymax - c.ymin + 1 : 3;
  test::PcxFile f = Picture(int16_t(lines), uint16_t(c.planes * c.bytes_per_line));
  f.xmin = c.xmin;
  f.xmax = c.xmax;
  f.ymin = c.ymin;
  f.ymax = c.ymax;
  f.planes = c.planes;
  f.bytes_per_line = c.bytes_per_line;
  Load(f);

  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    int line = y - c.ymin;
    bool drawn = line >= 0 && y <= c.ymax;
    for (int x = 0; x < 320; ++x) wrong += At(x, y) != (drawn && x < c.shown ? Pixel(line, x) : 0);
  }
  EXPECT_EQ(wrong, 0);
  for (uint32_t a = 64000; a < 0x10000; ++a) ASSERT_EQ(Screen()[a], 0) << "past the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PcxGeometryTest,
    ::testing::Values(GeometryCase{"Xmin 40, Xmax 79", 40, 79, 0, 199, 1, 40, 40},
                      GeometryCase{"400 wide", 0, 399, 0, 199, 1, 400, 320},
                      GeometryCase{"Ymin 20", 0, 319, 20, 59, 1, 320, 320},
                      GeometryCase{"negative width counts as wide", 10, 5, 0, 9, 1, 320, 320},
                      GeometryCase{"two planes show the first", 0, 319, 0, 9, 2, 320, 320},
                      GeometryCase{"line longer than the line buffer", 0, 319, 0, 9, 1, 5000, 320},
                      GeometryCase{"rows above the screen", 0, 99, -30, 9, 1, 100, 100},
                      GeometryCase{"rows below the screen", 0, 99, 190, 215, 1, 100, 100},
                      GeometryCase{"Ymin above Ymax draws nothing", 0, 99, 5, 4, 1, 100, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PcxTest, MissingMarkerChangesNothing) {
  uint8_t* text = Screen() + 0x18000;  // the text page the screen is showing
  for (int i = 0; i < 4000; ++i) text[i] = uint8_t(i);
  for (int i = 0; i < 0x10000; ++i) Screen()[i] = uint8_t(i * 7);
  m->vga().set_dac(17, {1, 2, 3});
  PicturePalette.fill(9);
  auto dac_before = [&] {
    std::array<Rgb, 256> d;
    for (int i = 0; i < 256; ++i) d[size_t(i)] = m->vga().dac(i);
    return d;
  }();

  test::PcxFile f = Picture(200, 320);
  f.marker = 11;
  Load(f);

  EXPECT_EQ(m->vga().mode(), 3);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m->vga().dac(i), dac_before[size_t(i)]) << i;
  for (uint8_t c : PicturePalette) ASSERT_EQ(c, 9);
  for (int i = 0; i < 0x10000; ++i) ASSERT_EQ(Screen()[i], uint8_t(i * 7)) << i;
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(text[i], uint8_t(i)) << i;
  EXPECT_EQ(m->dos().open_files(), 0);
}

// The loader's loop as it reads, byte by byte: the file after its header in blocks of 4096,
// a short block leaving the rest of the read buffer as it was. Lines below the screen are
// left out, since they show nothing. A line that goes round the final read buffer without a
// pixel would never end: from it on, the rows stay as the mode set left them.
std::vector<uint8_t> ReferenceRows(const std::vector<uint8_t>& file) {
  auto word = [&](size_t at) { return int16_t(file[at] | file[at + 1] << 8); };
  const int ymin = word(6), ymax = std::min<int>(word(10), 199);
  const uint16_t length = uint16_t(file[65] * uint16_t(word(66)));
  const int shown = std::min<int>(uint16_t(word(8) - word(4) + 1), 320);
  std::vector<uint8_t> rows(64000, 0);
  std::vector<uint8_t> buffer(4096, 0), line(4002, 0);
  size_t next = 128, position = 4096;
  bool final_block = false;
  int tokens_without_pixels = 0;  // since the buffer is final
  uint8_t last = 0;
  auto read = [&] {
    if (position == 4096) {
      size_t got = std::min<size_t>(4096, file.size() - next);
      std::copy(file.begin() + std::ptrdiff_t(next), file.begin() + std::ptrdiff_t(next + got),
                buffer.begin());
      next += got;
      final_block = got < 4096;
      position = 0;
    }
    return last = buffer[position++];
  };
  auto fill = [&](int from, int n, uint8_t v) {
    for (int i = from; i < std::min(from + n, 4002); ++i) line[size_t(i)] = v;
  };
  int carry = 0;
  for (int y = ymin; y <= ymax; ++y) {
    int p = 0;
    if (carry > 0) fill(0, carry, last);
    p = carry;
    while (p < length) {
      uint8_t b = read();
      int n = 1;
      if (b >= 0xC0) {
        n = b & 0x3F;
        b = read();
      }
      fill(p, n, b);
      p += n;
      tokens_without_pixels = final_block && n == 0 ? tokens_without_pixels + 1 : 0;
      if (tokens_without_pixels > 4096) return rows;  // a whole round without a pixel
    }
    carry = p - length;
    if (y >= 0) std::copy(line.begin(), line.begin() + shown, rows.begin() + y * 320);
  }
  return rows;
}

uint32_t NextRandom(uint32_t& seed) { return seed = seed * 1103515245u + 12345u, seed >> 16; }

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  for (uint8_t& x : b) x = uint8_t(NextRandom(seed));
  return b;
}

// Runs of 63 pixels of changing values, now and then a lone pixel that moves the pairing.
std::vector<uint8_t> LongRuns(size_t n) {
  std::vector<uint8_t> b;
  uint32_t seed = 7;
  while (b.size() < n) {
    if (NextRandom(seed) % 17 == 0) {
      b.push_back(uint8_t(NextRandom(seed) % 0xC0));
    } else {
      b.push_back(0xFF);
      b.push_back(uint8_t(NextRandom(seed)));
    }
  }
  b.resize(n);
  return b;
}

// Runs of no pixels with a lone pixel every `every` bytes: the stream gains little per round.
std::vector<uint8_t> SparsePixels(size_t n, size_t every) {
  std::vector<uint8_t> b(n, 0xC0);
  for (size_t i = 0; i < n; i += every) b[i] = uint8_t(i % 0xC0);
  return b;
}

// Five lines of pixels, then runs of no pixels to the end of the file, the marker the value of
// the last one and the palette more of them: the final read buffer holds no pixel at all.
std::vector<uint8_t> PixelsThenNothing() {
  std::vector<uint8_t> b(5 * 320);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i % 0xC0);
  b.resize(b.size() + 2 * 3300 + 1, 0xC0);
  return b;
}

// Pixel data that ends long before the lines its header announces, up to the largest header
// there is: the picture is the loop's, however many times it goes round the read buffer.
struct EndlessCase {
  const char* what;
  int16_t ymin, ymax, xmax;
  uint16_t bytes_per_line;
  std::vector<uint8_t> data;
  uint8_t palette_byte = 0x21;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.what; }

class PcxEndlessDataTest : public PcxTest, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(PcxEndlessDataTest, DrawsWhatTheLoopDraws) {
  const EndlessCase& c = GetParam();
  test::PcxFile f;
  f.ymin = c.ymin;
  f.ymax = c.ymax;
  f.xmax = c.xmax;
  f.bytes_per_line = c.bytes_per_line;
  f.data = c.data;
  f.palette.fill(c.palette_byte);
  std::vector<uint8_t> bytes = f.Bytes();
  Load(f);
  std::vector<uint8_t> expected = ReferenceRows(bytes);
  int wrong = 0, first_wrong = -1;
  for (int i = 0; i < 64000; ++i)
    if (Screen()[i] != expected[size_t(i)] && wrong++ == 0) first_wrong = i;
  EXPECT_EQ(wrong, 0) << "first at row " << first_wrong / 320 << " column " << first_wrong % 320;
  EXPECT_EQ(m->dos().open_files(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PcxEndlessDataTest,
    ::testing::Values(EndlessCase{"the largest header", -32768, 32767, 319, 65535, LongRuns(6000)},
                      EndlessCase{"lines shorter than the screen", -30000, 199, 319, 7, RandomBytes(5000, 1)},
                      EndlessCase{"three blocks, rows past the screen", -700, 250, 319, 1000,
                                  RandomBytes(9000, 2)},
                      EndlessCase{"one short block", 0, 199, 319, 320, RandomBytes(300, 3)},
                      EndlessCase{"little gained per round", -50, 199, 319, 400, SparsePixels(5000, 211)},
                      EndlessCase{"a round of no pixels", 0, 199, 319, 320, PixelsThenNothing(), 0xC0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A real picture at the start of a sparse file of `size` bytes.
void PcxTest::SparsePicture(uint64_t size) {
  dir.Write("PIC.PCX", Picture(200, 320).Bytes());
  std::filesystem::resize_file(dir.path / "PIC.PCX", size);
}

// How files that are missing or too short end: the run-time's stop with the I/O error as the
// exit code, or no stop at all when only pixel data is missing.
TEST_F(PcxTest, MissingAndShortFiles) {
  test::PcxFile truncated = Picture(200, 320);
  truncated.data.resize(700);
  std::vector<uint8_t> header_only = Picture(1, 320).Bytes();
  header_only.resize(600);
  struct Case {
    const char* what;
    std::function<void()> make;
    int exit_code;
  } cases[] = {
      {"missing file", [] {}, 2},
      {"short header", [&] { dir.Write("PIC.PCX", std::vector<uint8_t>(100, 12)); }, 100},
      {"no room for marker and palette", [&] { dir.Write("PIC.PCX", header_only); }, 100},
      {"pixel data ends early", [&] { dir.Write("PIC.PCX", truncated.Bytes()); }, -1},
      // Sizes DOS cannot address: refused at the open (access denied), never cut to 32 bits.
      {"a picture of 2 GiB", [&] { SparsePicture(uint64_t(1) << 31); }, 5},
      {"a picture 4 GiB longer than a real one",
       [&] { SparsePicture((uint64_t(1) << 32) + Picture(200, 320).Bytes().size()); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path / "PIC.PCX");
    c.make();
    EXPECT_EQ(test::ExitCodeOf([] { LoadPcx("PIC.PCX"); }), c.exit_code);
  }
}

}  // namespace
