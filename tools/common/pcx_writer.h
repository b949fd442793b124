#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/indexed_image.h"

namespace zephor::tools {

// ZSoft PCX version 5, 8 bits per pixel, one plane, with the 256-colour palette at the end.
// Palette components are stored scaled to 0..255 (shifted left by two), which is what a
// version-5 reader expects before it shifts them back down for the DAC.
std::vector<std::uint8_t> encode_pcx(const IndexedImage& image);

// Writes the encoding to disk; throws std::runtime_error if the file cannot be written.
void write_pcx(const std::filesystem::path& path, const IndexedImage& image);

}  // namespace zephor::tools
