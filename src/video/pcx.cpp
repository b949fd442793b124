#include "video/pcx.h"

#include "base/program_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The pixel data once the file is used up. From the refill that comes up short on, every
// refill reads nothing and the read buffer keeps its bytes for good: the decoder goes round
// the same 4096 bytes again and again. Its walk through them is fixed by where it starts, so
// it is followed once, until a position comes round again, and any pixel of the endless
// stream is then found by arithmetic instead of by decoding all the bytes before it.
class EndlessData {
 public:
  // The walk from `start`, the read position of the next token.
  EndlessData(const uint8_t* buffer, int start) {
    std::vector<int> seen(kReadBufferSize, -1);
    int64_t pixels = 0;
    int at = start % kReadBufferSize;
    while (seen[size_t(at)] < 0) {
      seen[size_t(at)] = int(ends_.size());
      uint8_t b = buffer[at];
      at = (at + 1) % kReadBufferSize;
      int count = 1;
      if ((b & kRunFlags) == kRunFlags) {
        count = b & kRunCount;
        b = buffer[at];
        at = (at + 1) % kReadBufferSize;
      }
      pixels += count;
      ends_.push_back(pixels);
      values_.push_back(b);
    }
    lap_start_ = size_t(seen[size_t(at)]);
    pixels_before_lap_ = lap_start_ ? ends_[lap_start_ - 1] : 0;
    lap_pixels_ = pixels - pixels_before_lap_;
  }

  // False where the walk comes round without a pixel: the stream ends and a line that needs
  // more never ends.
  bool Holds(int64_t pixel) const { return lap_pixels_ > 0 || pixel < ends_.back(); }

  // The token that holds pixel `pixel` of the stream (counted from the start): its value
  // and the pixel just past it.
  void Find(int64_t pixel, uint8_t& value, int64_t& end) const {
    int64_t laps = 0;
    auto first = ends_.begin();
    if (pixel >= pixels_before_lap_ && lap_pixels_ > 0) {
      laps = (pixel - pixels_before_lap_) / lap_pixels_;
      pixel -= laps * lap_pixels_;
      first += std::ptrdiff_t(lap_start_);
    }
    // The first token ending past the pixel; tokens of no pixels (count 0) end where the one
    // before ended and are passed over.
    auto it = std::upper_bound(first, ends_.end(), pixel);
    value = values_[size_t(it - ends_.begin())];
    end = *it + laps * lap_pixels_;
  }

 private:
  std::vector<int64_t> ends_;  // the pixel after each token of the walk
  std::vector<uint8_t> values_;
  size_t lap_start_ = 0;  // the token the walk comes round to
  int64_t pixels_before_lap_ = 0, lap_pixels_ = 0;
};

// Decoder state of one call. The buffers start zeroed: a file whose pixel data ends early
// decodes the rest of its lines from whatever the read buffer last held.
struct PcxDecoder {
  rtl::File& file;
  uint8_t read_buffer[kReadBufferSize] = {};
  int read_position = kReadBufferSize;
  bool used_up = false;  // the file has no more bytes: the read buffer is final
  uint8_t line[kLineBufferSize] = {};
  int carry = 0;
  uint8_t last_byte = 0;

  uint8_t ReadByte() {
    if (read_position == kReadBufferSize) {
      uint32_t got = 0;
      // The last block of the file is short; what it did not fill keeps the previous bytes.
      rtl::BlockRead(file, read_buffer, kReadBufferSize, &got);
      used_up = got < uint32_t(kReadBufferSize);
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

  // Decodes a line from the file's bytes. Returns false, with `p` where the line has got
  // to, as soon as the file is used up and the line still needs pixels.
  bool DecodeLine(uint16_t length, int& p) {
    p = 0;
    if (carry > 0) {
      Fill(0, carry, last_byte);
      p = carry;
    }
    while (p < length) {
      if (used_up) return false;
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
    return true;
  }

  void Show(int y, int shown) {
    if (y >= 0) std::memcpy(Screen() + y * ScreenWidth, line, size_t(shown));
  }

  // Lines first..last of `length` pixels (last on the screen), drawn as the loop over every
  // line draws them.
  void DrawLines(int first, int last, uint16_t length, int shown) {
    for (int y = first; y <= last; ++y) {
      int p = 0;
      if (!DecodeLine(length, p)) return DrawFromEndlessData(y, last, length, shown, p);
      Show(y, shown);
    }
  }

  // The rest of the picture from line y on, which has decoded `done` of its pixels (fewer
  // than `length`) when the file is used up. Line k after it holds the stream's pixels from
  // k * length - done on, and writes the line buffer up to the end of the token that holds
  // its last pixel: that end beyond `length` is the carry into the next line. Bytes a later
  // line writes again are not written: below `length` every line writes them, and nothing
  // past the screen's width is ever shown. A line the stream cannot finish never ends in
  // the loop either: the rows from it on stay as they are.
  void DrawFromEndlessData(int y, int last, uint16_t length, int shown, int done) {
    EndlessData stream(read_buffer, read_position);
    for (int64_t k = 0; y <= last; ++y, ++k) {
      int64_t start = k * length - done;  // the stream's pixel at the line's column 0
      if (!stream.Holds(start + length - 1)) return;
      uint8_t value;
      int64_t end;
      stream.Find(start + length - 1, value, end);
      int from = k == 0 ? done : 0;
      if (y < 0) from = std::max<int>(from, length);
      int to = int(std::min<int64_t>(end - start, ScreenWidth));
      for (int x = from; x < to;) {
        stream.Find(start + x, value, end);
        int n = int(std::min<int64_t>(end - start, to)) - x;
        std::memset(line + x, value, size_t(n));
        x += n;
      }
      Show(y, shown);
    }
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
  // Lines below the screen are not shown and no line follows them that could be.
  decoder.DrawLines(header.ymin(), std::min<int>(header.ymax(), ScreenHeight - 1), length, shown);
  rtl::Close(f);
}
