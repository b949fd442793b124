/*
 * Draws boxes and fixed-width text into a caller's pixel buffer, clipping both to its edges.
 */
#include "host/xray/canvas.h"

#include <algorithm>

#include "host/xray/panel_font_data.h"

namespace host::xray {

void Canvas::Fill(int x, int y, int w, int h, uint32_t rgb) {
  // A box wholly off the left, say x = -10 and w = 5, gives x1 = -5; the max below then makes the
  // span empty.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
  for (int yy = y0; yy < y1; ++yy)
    std::fill(pixels_ + yy * width_ + x0, pixels_ + yy * width_ + std::max(x0, x1), rgb);
}

int Canvas::Text(int x, int y, std::string_view text, uint32_t rgb) {
  for (char c : text) {
    int code = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : (unsigned char)c;
    if (code >= kFontFirst && code <= kFontLast) {
      const uint8_t* rows = kFontRows[code - kFontFirst];
      for (int r = 0; r < kGlyphHeight; ++r)
        for (int col = 0; col < kGlyphWidth; ++col)
          if (rows[r] & (1u << (kGlyphWidth - 1 - col))) Set(x + col, y + r, rgb);
    }
    // Characters without a glyph advance too, which keeps the result in step with TextWidth.
    x += kCharWidth;
  }
  return x;
}

}  // namespace host::xray
