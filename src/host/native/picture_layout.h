#pragma once
// Where the 320 x 200 picture goes in a window: every source line the same whole number of
// window lines, 4:3 (the monitor's shape) or square pixels, centred with black around it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/options.h"

namespace host {

struct PictureLayout {
  int lines_per_row = 1;
  int x = 0, y = 0, width = 320, height = 200;  // the picture inside the drawable area
};

// The width of a picture `lines_per_row` lines per source row tall.
int PictureWidth(int lines_per_row, Aspect aspect);
// The largest whole-line picture that fits `max_width` x `max_height` (at least one line per
// row), centred there.
PictureLayout FitPicture(int max_width, int max_height, Aspect aspect);

// Source columns to `width` output columns with sharp edges: each output column is the
// coverage-weighted mix of the (at most two) source pixels under it, so a whole-multiple
// width gives pure nearest-neighbour columns and any other width blends only at edges.
class ColumnScaler {
 public:
  explicit ColumnScaler(int width = 320);
  int width() const { return int(first_.size()); }
  // One row of 320 0xRRGGBB pixels to width() pixels, or to the first `count` of them.
  void Scale(const uint32_t* source, uint32_t* out) const { Scale(source, out, width()); }
  void Scale(const uint32_t* source, uint32_t* out, int count) const { Scale(source, out, count, 1, 0); }
  // The same into `lines` lines `pitch` bytes apart, each written once as its columns are
  // computed.
  void Scale(const uint32_t* source, uint32_t* out, int count, int lines, ptrdiff_t pitch) const;

 private:
  std::vector<uint16_t> first_;   // the left source pixel
  std::vector<uint16_t> weight_;  // its share of 256
  std::vector<uint16_t> second_;  // the right source pixel, within the row
  std::vector<uint16_t> shares_;  // weights and their complements, see the constructor
  std::vector<uint32_t> keep_;    // the bits of a column's blend that stay
};

}  // namespace host
