#include "host/native/box_scaler.h"

#include <algorithm>
#include <cstdlib>

namespace host {

// Output sample i covers [i * source, (i + 1) * source) and source sample j covers
// [j * out, (j + 1) * out) in units of 1 / (source * out) of the line: the overlaps are whole.
std::vector<BoxScaler::Taps> BoxScaler::Footprints(int source, int out) {
  std::vector<Taps> taps(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    const int64_t begin = int64_t(i) * source, end = begin + source;
    Taps& t = taps[size_t(i)];
    t.first = int(begin / out);
    int sum = 0, largest = 0;
    for (int j = t.first; int64_t(j) * out < end && t.count < 4; ++j) {
      int64_t overlap = std::min(end, int64_t(j + 1) * out) - std::max(begin, int64_t(j) * out);
      auto w = uint16_t((overlap * kOne + source / 2) / source);
      t.weight[t.count] = w;
      if (w > t.weight[largest]) largest = t.count;
      sum += w;
      ++t.count;
    }
    t.weight[largest] = uint16_t(t.weight[largest] + (kOne - sum));  // the weights make exactly one
  }
  return taps;
}

BoxScaler::BoxScaler(int source_width, int source_height, int width, int height)
    : source_height_(source_height),
      width_(width),
      height_(height),
      columns_(Footprints(source_width, width)),
      rows_(Footprints(source_height, height)),
      widened_(size_t(source_height) * size_t(width)) {}

void BoxScaler::Scale(const uint8_t* source, int source_stride, uint8_t* out, int out_stride) {
  // Across first, to 1/16 of a level, then down: a row of one source line only is a copy.
  for (int y = 0; y < source_height_; ++y) {
    const uint8_t* line = source + y * source_stride;
    uint16_t* wide = widened_.data() + size_t(y) * size_t(width_);
    for (int x = 0; x < width_; ++x) {
      const Taps& t = columns_[size_t(x)];
      uint32_t v = 0;
      for (int k = 0; k < t.count; ++k) v += uint32_t(line[t.first + k]) * t.weight[k];
      wide[x] = uint16_t((v + (1 << (kShift - 5))) >> (kShift - 4));
    }
  }
  for (int y = 0; y < height_; ++y) {
    const Taps& t = rows_[size_t(y)];
    uint8_t* row = out + y * out_stride;
    if (t.count == 1) {
      const uint16_t* wide = widened_.data() + size_t(t.first) * size_t(width_);
      for (int x = 0; x < width_; ++x) row[x] = uint8_t((wide[x] + 8) >> 4);
      continue;
    }
    const uint16_t* line[4] = {};
    for (int k = 0; k < t.count; ++k) line[k] = widened_.data() + size_t(t.first + k) * size_t(width_);
    for (int x = 0; x < width_; ++x) {
      uint32_t v = 0;
      for (int k = 0; k < t.count; ++k) v += uint32_t(line[k][x]) * t.weight[k];
      row[x] = uint8_t((v + (1u << (kShift + 3))) >> (kShift + 4));
    }
  }
}

}  // namespace host
