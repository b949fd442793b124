/*
 * Turns an array of 32-bit pixels into a PNG through libpng, over a stdio file that WritePng opens
 * and closes itself. libpng hands its output to WriteData and FlushData, which find the file
 * through the Sink and leave the errno there before raising png_error. That lands in Fatal, which
 * jumps back to the setjmp in WritePng, so a failure while encoding goes through the same cleanup
 * and message as one at closing.
 */
#include "media/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace media {

namespace {

struct Sink {
  std::FILE* file;
  int error = 0;  // errno of the first failed write
};

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink->file) != length) {
    // A short write need not set errno; EIO keeps the error nonzero, which WritePng reads as a
    // failed write.
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

void FlushData(png_structp png) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) != 0) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

// libpng's own messages would land on stderr unasked; the caller reports the failure.
void Quiet(png_structp, png_const_charp) {}
// libpng's error handler must not return to its caller, hence the jump.
void Fatal(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error,
              const PngNotes& notes) {
  errno = 0;
  Sink sink{std::fopen(path.c_str(), "wb")};
  if (!sink.file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // Made before the jump point: a longjmp back here must not skip its destructor.
  std::vector<png_byte> row(size_t(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fatal, Quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // setjmp gives 0 when first called and 1 when Fatal jumps here, which skips the encoding below.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_set_write_fn(png, &sink, WriteData, FlushData);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // pHYs counts pixels per unit: a pixel narrower than it is tall has more of them across.
    if (notes.pixel_width > 0 && notes.pixel_height > 0)
      png_set_pHYs(png, info, png_uint_32(notes.pixel_height), png_uint_32(notes.pixel_width),
                   PNG_RESOLUTION_UNKNOWN);
    png_text text{};
    if (!notes.software.empty()) {
      text.compression = PNG_TEXT_COMPRESSION_NONE;
      text.key = const_cast<char*>("Software");
      text.text = const_cast<char*>(notes.software.c_str());
      png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
        // The top byte is dropped: 0x00123456 is stored as 0x12, 0x34, 0x56.
        row[size_t(x) * 3] = png_byte(p >> 16);
        row[size_t(x) * 3 + 1] = png_byte(p >> 8);
        row[size_t(x) * 3 + 2] = png_byte(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // Closing writes out what stdio still buffers, so a full disk may show only here. It runs after
  // a failure too, but then the earlier error is the one kept.
  if (std::fclose(sink.file) != 0 && ok) {
    ok = false;
    sink.error = errno;
  }
  if (!ok) {
    error = "cannot write " + path + ": " + (sink.error ? std::strerror(sink.error) : "libpng failed");
  }
  return ok;
}

}  // namespace media
