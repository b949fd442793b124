#include "common/pcx_writer.h"

#include <fstream>
#include <stdexcept>

namespace zephor::tools {
namespace {

constexpr int kMaxRun = 63;

void put16(std::vector<std::uint8_t>& out, std::size_t offset, int value) {
  out[offset] = static_cast<std::uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> encode_pcx(const IndexedImage& image) {
  constexpr int w = IndexedImage::kWidth;
  constexpr int h = IndexedImage::kHeight;

  std::vector<std::uint8_t> out(128, 0);
  out[0] = 10;  // ZSoft
  out[1] = 5;   // version with a 256-colour palette
  out[2] = 1;   // RLE
  out[3] = 8;   // bits per pixel per plane
  put16(out, 4, 0);
  put16(out, 6, 0);
  put16(out, 8, w - 1);
  put16(out, 10, h - 1);
  put16(out, 12, 320);  // dpi: nobody reads these, but zero upsets some viewers
  put16(out, 14, 200);
  out[65] = 1;
  put16(out, 66, w);
  put16(out, 68, 1);  // colour palette

  for (int y = 0; y < h; ++y) {
    // Runs restart on every line: decoders that work a line at a time rely on it.
    int x = 0;
    while (x < w) {
      const std::uint8_t value = image.at(x, y);
      int run = 1;
      while (x + run < w && run < kMaxRun && image.at(x + run, y) == value) ++run;
      if (run > 1 || value >= 0xC0) {
        out.push_back(static_cast<std::uint8_t>(0xC0 | run));
      }
      out.push_back(value);
      x += run;
    }
  }

  out.push_back(12);
  for (const Rgb6& c : image.palette) {
    out.push_back(static_cast<std::uint8_t>((c.r & 63) << 2));
    out.push_back(static_cast<std::uint8_t>((c.g & 63) << 2));
    out.push_back(static_cast<std::uint8_t>((c.b & 63) << 2));
  }
  return out;
}

void write_pcx(const std::filesystem::path& path, const IndexedImage& image) {
  const std::vector<std::uint8_t> bytes = encode_pcx(image);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zephor::tools
