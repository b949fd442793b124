#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zephor::tools {

// A palette entry as the VGA DAC holds it: each component 0..63.
struct Rgb6 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Palette = std::array<Rgb6, 256>;

// A mode-13h picture: one byte per pixel, rows top to bottom.
struct IndexedImage {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);
  Palette palette{};

  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
};

}  // namespace zephor::tools
