#include "common/png_preview.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zephor::tools {

void write_png_preview(const std::filesystem::path& path, const IndexedImage& image, int scale,
                       const std::function<bool(int)>& lit) {
    if (scale < 1) scale = 1;
    const int w = IndexedImage::kWidth * scale;
    const int h = IndexedImage::kHeight * scale;

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path.string());

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed writing " + path.string());
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int index = image.at(x / scale, y / scale);
            Rgb6 c = image.palette[index];
            if (lit && !lit(index)) c = {};
            // Spread 6 bits over 8 the way the DAC's output reaches full scale.
            row[3 * x] = static_cast<png_byte>((c.r << 2) | (c.r >> 4));
            row[3 * x + 1] = static_cast<png_byte>((c.g << 2) | (c.g >> 4));
            row[3 * x + 2] = static_cast<png_byte>((c.b << 2) | (c.b >> 4));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace zephor::tools
