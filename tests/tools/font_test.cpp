/*
 * Decodes the generated font sheet and checks it from both sides: first that each ink pixel lies
 * inside a listed glyph's cell, then that each listed glyph has ink, except the space, which must
 * have none. Both passes rely on the same pitch and row strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/pcx_reader.h"

namespace {

// Each cell is 12 pixels plus a blank leading line: column 1 starts at x = 13 and may hold ink at
// 14..25.
constexpr int kPitch = 13;
constexpr std::uint8_t kInk = 57;
// What the greetings expect in each cell row.
constexpr std::string_view kRows[] = {"ABCDEFGHIJKLMNOPQRSTUVWX", "YZ0123456789!?/ ", "-:"};

TEST(FontSheet, HoldsEveryGlyphInkedInsideItsCell) {
  const auto bytes = zephor::tools::read_binary_file(std::filesystem::path(ZEPHOR_DATA_DIR) / "DRF-LTT.LUK");
  std::string why;
  const auto pcx = zephor::tools::decode_pcx(bytes, &why);
  ASSERT_TRUE(pcx) << why;
  EXPECT_EQ(pcx->info.version, 5);
  EXPECT_TRUE(pcx->info.has_palette_marker);
  const auto& img = pcx->image;

  // Ink anywhere but inside a listed cell would be copied along with some letter or lost.
  for (int y = 0; y < zephor::tools::IndexedImage::kHeight; ++y) {
    for (int x = 0; x < zephor::tools::IndexedImage::kWidth; ++x) {
      if (img.at(x, y) != kInk) continue;
      const int row = y / kPitch, col = x / kPitch;
      // The row < 3 test must precede the kRows lookup, since lower pixels give rows beyond the
      // table.
      const bool in_cell =
          x % kPitch != 0 && y % kPitch != 0 && row < 3 && col < static_cast<int>(kRows[row].size());
      ASSERT_TRUE(in_cell) << "ink outside the cells at " << x << "," << y;
    }
  }
  for (int row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < kRows[row].size(); ++col) {
      int ink = 0;
      for (int y = 1; y <= 12; ++y)
        for (int x = 1; x <= 12; ++x)
          ink += img.at(kPitch * static_cast<int>(col) + x, kPitch * row + y) == kInk;
      if (kRows[row][col] == ' ') {
        EXPECT_EQ(ink, 0) << "space must be blank";
      } else {
        EXPECT_GT(ink, 0) << "no ink for '" << kRows[row][col] << "'";
      }
    }
  }
}

}  // namespace
