/*
 * Turns the bytes of one narrow kind of PCX file into pixels and a 6-bit palette, refusing
 * anything else with a reason. decode_pcx checks the header, unpacks the runs between header and
 * palette, then scales the palette down. Oddities that do not stop decoding are only noted in
 * PcxInfo.
 */
#include "common/pcx_reader.h"

#include <fstream>
#include <iterator>

namespace zephor::tools {
namespace {

// Low byte first: 0x3F, 0x01 gives 319. The caller makes sure that offset + 1 is in range.
int get16(std::span<const std::uint8_t> b, std::size_t offset) { return b[offset] | (b[offset + 1] << 8); }

std::optional<DecodedPcx> fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<DecodedPcx> decode_pcx(std::span<const std::uint8_t> bytes, std::string* error) {
  // 128 header bytes, one marker byte and 768 palette bytes; the fixed offsets below rely on this.
  if (bytes.size() < 128 + 769) return fail(error, "file too short");
  if (bytes[0] != 10 || bytes[2] != 1) return fail(error, "not an RLE ZSoft PCX");

  DecodedPcx out;
  PcxInfo& info = out.info;
  info.version = bytes[1];
  info.bits_per_pixel = bytes[3];
  info.planes = bytes[65];
  info.bytes_per_line = get16(bytes, 66);
  // The corners are inclusive, so 0 to 319 is 320 pixels.
  info.width = get16(bytes, 8) - get16(bytes, 4) + 1;
  info.height = get16(bytes, 10) - get16(bytes, 6) + 1;
  if (info.width != IndexedImage::kWidth || info.height != IndexedImage::kHeight ||
      info.bits_per_pixel != 8 || info.planes != 1 || info.bytes_per_line != IndexedImage::kWidth) {
    return fail(error, "not a 320x200 single-plane 8-bit picture");
  }

  const std::size_t palette_start = bytes.size() - 768;
  info.has_palette_marker = bytes[palette_start - 1] == 12;
  const std::size_t data_end = palette_start - 1;

  // Decode as one stream so that a run carried over a line end is noticed instead of lost.
  const std::size_t line = static_cast<std::size_t>(info.bytes_per_line);
  const std::size_t total = line * static_cast<std::size_t>(info.height);
  std::size_t pos = 128;
  std::size_t filled = 0;
  while (filled < total) {
    if (pos >= data_end) return fail(error, "pixel data ends early");
    std::uint8_t b = bytes[pos++];
    std::size_t count = 1;
    // Two high bits mark a run and the low six hold its length: 0xC5, 7 is five pixels of 7.
    if (b >= 0xC0) {
      count = b & 0x3F;
      if (pos >= data_end) return fail(error, "run without a value");
      b = bytes[pos++];
    }
    if (count > 0 && filled / line != (filled + count - 1) / line) info.run_crosses_line = true;
    for (std::size_t i = 0; i < count && filled < total; ++i) out.image.pixels[filled++] = b;
  }
  if (pos != data_end) return fail(error, "extra bytes after the pixel data");

  for (int i = 0; i < 256; ++i) {
    out.image.palette[i] = {static_cast<std::uint8_t>(bytes[palette_start + 3 * i] >> 2),
                            static_cast<std::uint8_t>(bytes[palette_start + 3 * i + 1] >> 2),
                            static_cast<std::uint8_t>(bytes[palette_start + 3 * i + 2] >> 2)};
  }
  return out;
}

// A file that cannot be opened gives an empty vector, which decode_pcx refuses as too short.
std::vector<std::uint8_t> read_binary_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace zephor::tools
