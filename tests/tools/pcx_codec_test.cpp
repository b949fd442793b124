/*
 * Checks the PCX writer against the reader and against the byte layout itself. Painted patterns
 * are encoded, walked by an independent run parser and decoded again, which catches errors that
 * writer and reader might share. Other tests pin the header fields and alter an encoded stream by
 * hand to see that the reader reports runs crossing a line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/indexed_image.h"
#include "common/pcx_reader.h"
#include "common/pcx_writer.h"
#include "common/raster.h"

namespace {

using zephor::tools::decode_pcx;
using zephor::tools::encode_pcx;
using zephor::tools::IndexedImage;

struct Pattern {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::function<std::uint8_t(int x, int y)> pixel;
};

IndexedImage paint(const Pattern& p) {
  IndexedImage img;
  for (int y = 0; y < IndexedImage::kHeight; ++y)
    for (int x = 0; x < IndexedImage::kWidth; ++x) img.at(x, y) = p.pixel(x, y);
  // Components stay within the 6-bit range 0..63; larger ones couldn't survive the shift by two in
  // the file.
  for (int i = 0; i < 256; ++i)
    img.palette[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i * 7) & 63),
                      static_cast<std::uint8_t>(63 - (i & 63))};
  return img;
}

// Walks the RLE stream line by line, checking what a strict line-at-a-time reader needs.
void expect_well_formed_runs(const std::vector<std::uint8_t>& bytes) {
  // Pixel data starts after the 128-byte header.
  std::size_t pos = 128;
  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    int x = 0;
    while (x < IndexedImage::kWidth) {
      const std::uint8_t b = bytes.at(pos++);
      // Two top bits set mark a run with its length in the low six, so at most 63. A lone pixel of
      // 0xC5 therefore needs a run of one.
      if (b >= 0xC0) {
        const int count = b & 0x3F;
        ASSERT_GE(count, 1) << "empty run at line " << y;
        pos++;
        x += count;
      } else {
        x += 1;  // a literal, which can only be below 0xC0
      }
    }
    ASSERT_EQ(x, IndexedImage::kWidth) << "run crosses the end of line " << y;
  }
  EXPECT_EQ(bytes.at(pos), 12) << "palette marker must follow the pixels directly";
  EXPECT_EQ(bytes.size(), pos + 1 + 768);
}

// GoogleTest finds this by argument type and shows the name in failure messages.
void PrintTo(const Pattern& p, std::ostream* os) { *os << p.name; }

class PcxRoundTrip : public ::testing::TestWithParam<Pattern> {};

TEST_P(PcxRoundTrip, DecodesToTheSourceWithStrictRuns) {
  const IndexedImage img = paint(GetParam());
  const std::vector<std::uint8_t> bytes = encode_pcx(img);
  // A failed ASSERT in the helper leaves only the helper; the decoding checks below still run.
  expect_well_formed_runs(bytes);

  std::string why;
  const auto decoded = decode_pcx(bytes, &why);
  ASSERT_TRUE(decoded) << why;
  EXPECT_FALSE(decoded->info.run_crosses_line);
  EXPECT_EQ(decoded->image.pixels, img.pixels);
  EXPECT_EQ(decoded->image.palette, img.palette);
  EXPECT_EQ(encode_pcx(img), bytes) << "encoding must be deterministic";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PcxRoundTrip,
    ::testing::Values(
        // A single colour over the whole line forces runs to split at 63 and at the line end.
        Pattern{"FlatHighValue", [](int, int) -> std::uint8_t { return 0xC5; }},
        Pattern{"EveryValue", [](int x, int y) { return static_cast<std::uint8_t>(x + y); }},
        Pattern{"Stripes",
                [](int x, int y) { return static_cast<std::uint8_t>((x / 70 + y) % 3 == 0 ? 0xFF : 0x10); }},
        Pattern{"Noise",
                [](int x, int y) {
                  return static_cast<std::uint8_t>(zephor::tools::value_noise(x * 0.7f, y * 0.7f, 3) * 255);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcxHeader, DescribesA320x200PictureWith256Colours) {
  IndexedImage img;
  img.palette[1] = {63, 32, 1};
  const std::vector<std::uint8_t> b = encode_pcx(img);
  // Reads little-endian words: 320 is stored as 0x40, 0x01.
  auto u16 = [&](std::size_t o) { return b[o] | (b[o + 1] << 8); };
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(u16(4), 0);
  EXPECT_EQ(u16(6), 0);
  EXPECT_EQ(u16(8), 319);
  EXPECT_EQ(u16(10), 199);
  EXPECT_EQ(b[64], 0);
  EXPECT_EQ(b[65], 1);
  EXPECT_EQ(u16(66), 320);
  EXPECT_EQ(u16(68), 1);
  // Palette bytes carry the 6-bit DAC value in their top bits.
  const std::size_t pal = b.size() - 768;
  // Offset 3 skips colour 0's three bytes; 63 is stored as 252.
  EXPECT_EQ(b[pal + 3], 63 << 2);
  EXPECT_EQ(b[pal + 4], 32 << 2);
  EXPECT_EQ(b[pal + 5], 1 << 2);
}

TEST(PcxReader, FlagsARunThatCrossesALine) {
  IndexedImage img;
  std::vector<std::uint8_t> b = encode_pcx(img);
  // A blank line is five runs of 63 and one of 5; move one pixel of line 1 into line 0's last run.
  ASSERT_EQ(b[128 + 10], 0xC5);
  ASSERT_EQ(b[128 + 12], 0xFF);
  b[128 + 10] = 0xC6;
  b[128 + 12] = 0xFE;
  const auto decoded = decode_pcx(b);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->info.run_crosses_line);
}

}  // namespace
