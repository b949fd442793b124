#pragma once
#include <cstdint>
#include <string>

namespace host {
// Writes 0xRRGGBB pixels as an 8-bit RGB PNG. Every write is checked: on failure `error`
// names the file and the reason.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error);
}  // namespace host
