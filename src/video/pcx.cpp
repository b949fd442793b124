#include "video/pcx.h"

#include "base/program_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pc/runtime.h"
#include "video/screen.h"

namespace {

constexpr int kHeaderSize = 128;
constexpr int kReadBufferSize = 4096;
// A line and a run's overshoot past it; longer lines are cut.
constexpr int kLineBufferSize = 4002;
constexpr int kPaletteSize = int(std::tuple_size_v<PaletteTable>);
constexpr uint8_t kPaletteMarker = 12;
constexpr uint8_t kRunFlags = 0xC0;
constexpr uint8_t kRunCount = 0x3F;

struct PcxHeader {
  uint8_t bytes[kHeaderSize];
  uint8_t version() const { return bytes[1]; }
  int16_t word(int offset) const { return int16_t(bytes[offset] | bytes[offset + 1] << 8); }
  int16_t xmin() const { return word(4); }
  int16_t ymin() const { return word(6); }
  int16_t xmax() const { return word(8); }
  int16_t ymax() const { return word(10); }
  uint8_t planes() const { return bytes[65]; }
  uint16_t bytes_per_line() const { return uint16_t(word(66)); }
};

// Decoder state of one call. The buffers start zeroed: a file whose pixel data ends early
// decodes the rest of its lines from whatever the read buffer last held.
struct PcxDecoder {
  rtl::File& file;
  uint8_t read_buffer[kReadBufferSize] = {};
  int read_position = kReadBufferSize;
  uint8_t line[kLineBufferSize] = {};
  int carry = 0;
  uint8_t last_byte = 0;

  uint8_t ReadByte() {
    if (read_position == kReadBufferSize) {
      uint32_t got = 0;
      // The last block of the file is short; what it did not fill keeps the previous bytes.
      rtl::BlockRead(file, read_buffer, kReadBufferSize, &got);
      read_position = 0;
    }
    last_byte = read_buffer[read_position++];
    return last_byte;
  }

  // Bytes past the line buffer are decoded to keep the stream aligned but not stored.
  void Fill(int from, int count, uint8_t value) {
    int end = std::min(from + count, kLineBufferSize);
    if (from < end) std::memset(line + from, value, size_t(end - from));
  }

  void DecodeLine(uint16_t length) {
    int p = 0;
    if (carry > 0) {
      Fill(0, carry, last_byte);
      p = carry;
    }
    while (p < length) {
      uint8_t b = ReadByte();
      if ((b & kRunFlags) == kRunFlags) {
        int n = b & kRunCount;
        uint8_t v = ReadByte();
        Fill(p, n, v);
        p += n;
      } else {
        Fill(p, 1, b);
        ++p;
      }
    }
    // A run that reached past the end of this line begins the next one.
    carry = p - length;
  }
};

}  // namespace

void LoadPcx(const std::string& name) {
  NotePicture(name);
  rtl::File f;
  rtl::Assign(f, name);
  rtl::Reset(f, 1);
  PcxHeader header;
  rtl::BlockRead(f, header.bytes, kHeaderSize);

  int32_t size = rtl::FileSize(f);
  int32_t marker_at = size - (kPaletteSize + 1);
  // DOS takes a negative position as one far past the end, so the marker read comes up short.
  rtl::Seek(f, marker_at >= 0 ? marker_at : size);
  uint8_t marker = 0;
  rtl::BlockRead(f, &marker, 1);
  if (marker != kPaletteMarker) {
    rtl::Close(f);
    return;
  }
  rtl::BlockRead(f, PicturePalette.data(), kPaletteSize);
  rtl::Seek(f, kHeaderSize);

  PcxDecoder decoder{f};
  SetVideoMode(0x13);
  if (header.version() == 5) {
    // Version 5 stores 8-bit components; the DAC takes 6.
    for (uint8_t& c : PicturePalette) c >>= 2;
    BlackPalette();
  }

  uint16_t length = uint16_t(header.planes() * header.bytes_per_line());
  uint16_t width = uint16_t(header.xmax() - header.xmin() + 1);  // negative counts as wide
  int shown = std::min<int>(width, ScreenWidth);
  for (int y = header.ymin(); y <= header.ymax(); ++y) {
    decoder.DecodeLine(length);
    if (y >= 0 && y < ScreenHeight)
      std::memcpy(Screen() + y * ScreenWidth, decoder.line, size_t(shown));
  }
  rtl::Close(f);
}
