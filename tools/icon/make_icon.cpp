// Makes the desktop icon from the title picture: the whole picture as a monitor shows it
// (4:3), 256 pixels wide, on a square whose bands above and below continue its sky and floor.
//
//   make_icon <title picture (PCX)> <icon (PNG)>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/indexed_image.h"
#include "common/pcx_reader.h"
#include "media/png_writer.h"

namespace {

using zephor::tools::IndexedImage;

constexpr int kSize = 256;
constexpr int kPictureHeight = kSize * 3 / 4;  // the picture's 4:3 shape
constexpr int kTop = (kSize - kPictureHeight) / 2;
// Each icon pixel averages a grid of this many samples a side of the picture under it.
constexpr int kSamples = 5;

using Rgb = std::array<double, 3>;

Rgb Colour(const IndexedImage& image, int x, int y) {
  const auto& c = image.palette[image.at(x, y)];
  // The DAC's 6 bits reach full scale at 63.
  return {c.r * 255.0 / 63, c.g * 255.0 / 63, c.b * 255.0 / 63};
}

uint32_t Pack(const Rgb& c) {
  auto byte = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
  return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

// The mean colour of the picture's icon row `row` (0 .. kPictureHeight-1).
Rgb RowMean(const std::vector<uint32_t>& icon, int row) {
  Rgb sum{};
  for (int x = 0; x < kSize; ++x) {
    uint32_t p = icon[size_t((kTop + row) * kSize + x)];
    sum[0] += p >> 16 & 0xFF;
    sum[1] += p >> 8 & 0xFF;
    sum[2] += p & 0xFF;
  }
  return {sum[0] / kSize, sum[1] / kSize, sum[2] / kSize};
}

std::vector<uint32_t> Icon(const IndexedImage& image) {
  std::vector<uint32_t> icon(size_t(kSize) * kSize);
  for (int oy = 0; oy < kPictureHeight; ++oy)
    for (int ox = 0; ox < kSize; ++ox) {
      Rgb sum{};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          int x = int((ox + (sx + 0.5) / kSamples) * IndexedImage::kWidth / kSize);
          int y = int((oy + (sy + 0.5) / kSamples) * IndexedImage::kHeight / kPictureHeight);
          Rgb c = Colour(image, x, y);
          for (int i = 0; i < 3; ++i) sum[i] += c[i];
        }
      for (double& v : sum) v /= kSamples * kSamples;
      icon[size_t((kTop + oy) * kSize + ox)] = Pack(sum);
    }
  uint32_t sky = Pack(RowMean(icon, 0)), floor = Pack(RowMean(icon, kPictureHeight - 1));
  for (int y = 0; y < kTop; ++y)
    for (int x = 0; x < kSize; ++x) {
      icon[size_t(y * kSize + x)] = sky;
      icon[size_t((kSize - 1 - y) * kSize + x)] = floor;
    }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon TITLE.PCX ICON.png\n");
    return 2;
  }
  try {
    std::string error;
    auto title = zephor::tools::decode_pcx(zephor::tools::read_binary_file(argv[1]), &error);
    if (!title) {
      std::fprintf(stderr, "make_icon: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
    std::vector<uint32_t> icon = Icon(title->image);
    if (!media::WritePng(argv[2], icon.data(), kSize, kSize, error)) {
      std::fprintf(stderr, "make_icon: %s\n", error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
