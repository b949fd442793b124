/*
 * Enlarges a paletted picture by whole-pixel repetition into packed RGB and hands it to the PNG
 * writer, turning a failed write into an exception.
 */
#include "common/png_preview.h"

#include "media/png_writer.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zephor::tools {

void write_png_preview(const std::filesystem::path& path, const IndexedImage& image, int scale,
                       const std::function<bool(int)>& lit) {
  // A scale of 0 would divide by zero in the lookup below, and a negative one gives no usable
  // size.
  if (scale < 1) scale = 1;
  const int w = IndexedImage::kWidth * scale;
  const int h = IndexedImage::kHeight * scale;

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int index = image.at(x / scale, y / scale);
      Rgb6 c = image.palette[index];
      if (lit && !lit(index)) c = {};
      // Spread 6 bits over 8 the way the DAC's output reaches full scale.
      auto spread = [](int v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
      // Packed as 0xRRGGBB; a full 63 spreads to 252 | 3 = 255, and 0 stays 0.
      pixels[static_cast<std::size_t>(y) * w + x] = spread(c.r) << 16 | spread(c.g) << 8 | spread(c.b);
    }
  }
  std::string error;
  if (!media::WritePng(path.string(), pixels.data(), w, h, error)) throw std::runtime_error(error);
}

}  // namespace zephor::tools
