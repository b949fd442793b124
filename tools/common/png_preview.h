#pragma once

#include <filesystem>
#include <functional>

#include "common/indexed_image.h"

namespace zephor::tools {

// Colours for which `lit` returns false are shown black, which is how a picture looks
// midway through a staged fade-in. `scale` magnifies each pixel into a square block.
void write_png_preview(const std::filesystem::path& path, const IndexedImage& image, int scale = 1,
                       const std::function<bool(int)>& lit = {});

}  // namespace zephor::tools
