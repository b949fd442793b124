#pragma once
#include <cstdint>
#include <vector>

namespace host {

// Scales planes of 8-bit samples by area: each output sample is the average of the source it
// covers, each source sample weighed by how much of it lies under the output one. A source
// line becomes the same share of the output everywhere: where the scale is whole, every line
// becomes the same number of rows exactly; elsewhere a row that straddles two lines blends
// them, so that no line is drawn thicker than another.
class BoxScaler {
 public:
  BoxScaler(int source_width, int source_height, int width, int height);
  void Scale(const uint8_t* source, int source_stride, uint8_t* out, int out_stride);

 private:
  // One output sample's sources: `count` weights from `first` on, in 1/kOne.
  struct Taps {
    int first = 0, count = 0;
    uint16_t weight[4] = {};
  };
  static constexpr int kShift = 12, kOne = 1 << kShift;
  static std::vector<Taps> Footprints(int source, int out);

  int source_height_, width_, height_;
  std::vector<Taps> columns_, rows_;
  std::vector<uint16_t> widened_;  // each source line scaled across, in 1/16 of a level
};

}  // namespace host
