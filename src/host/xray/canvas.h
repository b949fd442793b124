#pragma once
// A 0xRRGGBB picture to draw the x-ray panel on: filled boxes and text in the panel's font.
#include <cstdint>
#include <string_view>

namespace host::xray {

class Canvas {
 public:
  static constexpr int kCharWidth = 4, kLineHeight = 6;  // a 3 x 5 glyph and its spacing

  Canvas(uint32_t* pixels, int width, int height) : pixels_(pixels), width_(width), height_(height) {}
  int width() const { return width_; }
  int height() const { return height_; }

  void Fill(int x, int y, int w, int h, uint32_t rgb);
  void Set(int x, int y, uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[y * width_ + x] = rgb;
  }
  // Draws `text` with its top-left at (x, y); returns the x after it.
  int Text(int x, int y, std::string_view text, uint32_t rgb);
  static int TextWidth(std::string_view text) { return int(text.size()) * kCharWidth; }

 private:
  uint32_t* pixels_;
  int width_, height_;
};

}  // namespace host::xray
