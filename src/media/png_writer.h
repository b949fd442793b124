#pragma once
#include <cstdint>
#include <string>

namespace media {
// What a picture says of itself beyond its pixels.
struct PngNotes {
  // The shape of a pixel, width to height (5:6 for the VGA's 320 x 200 on a 4:3 screen);
  // 0: not said.
  int pixel_width = 0, pixel_height = 0;
  std::string software;  // the Software text; empty: none
};

// Writes 0xRRGGBB pixels as an 8-bit RGB PNG. Every write is checked: on failure `error`
// names the file and the reason.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error,
              const PngNotes& notes = {});
}  // namespace media
