/*
 * Fits the source picture into a window and stretches its rows to match. FitPicture settles scale
 * and place; a ColumnScaler built for the resulting width works out a left pixel and weight per
 * output column once, so that Scale needs only integer arithmetic for each row.
 */
#include "host/native/picture_layout.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {
constexpr int kSourceWidth = 320, kSourceHeight = 200;
}

int PictureWidth(int lines_per_row, Aspect aspect) {
  // 4:3 for 200 rows: 800/3 columns per line of each row.
  return aspect == Aspect::Square ? kSourceWidth * lines_per_row : (800 * lines_per_row + 1) / 3;
}

PictureLayout FitPicture(int max_width, int max_height, Aspect aspect) {
  PictureLayout l;
  l.lines_per_row = 1;
  while (kSourceHeight * (l.lines_per_row + 1) <= max_height &&
         PictureWidth(l.lines_per_row + 1, aspect) <= max_width)
    ++l.lines_per_row;
  l.width = PictureWidth(l.lines_per_row, aspect);
  l.height = kSourceHeight * l.lines_per_row;
  l.x = std::max(0, (max_width - l.width) / 2);
  l.y = std::max(0, (max_height - l.height) / 2);
  return l;
}

ColumnScaler::ColumnScaler(int width) : first_(size_t(std::max(width, 1))), weight_(first_.size()) {
  const double step = double(kSourceWidth) / double(first_.size());
  for (size_t x = 0; x < first_.size(); ++x) {
    double a = double(x) * step, b = a + step;
    int i = std::min(int(a), kSourceWidth - 1);
    // At 400 columns the step is 0.8: column 1 covers 0.8 to 1.6, so pixel 0 weighs 0.2 / 0.8 of
    // 256 = 64 and pixel 1 the other 192.
    double left = std::min(b, double(i + 1)) - a;  // coverage of pixel i
    first_[x] = uint16_t(i);
    weight_[x] = uint16_t(std::lround(256.0 * std::min(1.0, left / step)));
    // The last pixel has no right neighbour; full weight keeps Scale from reading past the row.
    if (i + 1 >= kSourceWidth) weight_[x] = 256;
  }
}

void ColumnScaler::Scale(const uint32_t* source, uint32_t* out, int count) const {
  const size_t n = std::min(first_.size(), size_t(std::max(count, 0)));
  for (size_t x = 0; x < n; ++x) {
    uint32_t w = weight_[x], a = source[first_[x]];
    if (w == 256) {
      out[x] = a;
      continue;
    }
    uint32_t b = source[first_[x] + 1], v = 256 - w;
    // Red and blue share one multiplication: the weights add up to 256, so blue's product stays
    // below red's bits.
    uint32_t rb = (((a & 0xFF00FF) * w + (b & 0xFF00FF) * v) >> 8) & 0xFF00FF;
    uint32_t g = (((a & 0x00FF00) * w + (b & 0x00FF00) * v) >> 8) & 0x00FF00;
    out[x] = rb | g;
  }
}

}  // namespace host
