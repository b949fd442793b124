#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/indexed_image.h"

namespace zephor::tools {

// The header fields a check of our own files cares about.
struct PcxInfo {
  int version = 0;
  int bits_per_pixel = 0;
  int planes = 0;
  int bytes_per_line = 0;
  int width = 0;
  int height = 0;
  bool has_palette_marker = false;
  // Set when some RLE run would carry past the end of its scan line.
  bool run_crosses_line = false;
};

struct DecodedPcx {
  PcxInfo info;
  IndexedImage image;  // palette back in 0..63
};

// Decodes the 320x200 8-bit single-plane kind we write; nullopt if the bytes are not that.
std::optional<DecodedPcx> decode_pcx(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

std::vector<std::uint8_t> read_binary_file(const std::filesystem::path& path);

}  // namespace zephor::tools
