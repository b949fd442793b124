#include "pc/vga.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/memory.h"

namespace pc {

Vga::Vga(Clock& clock, Memory& memory) : clock_(clock), memory_(memory) {
  line_ns_ = kDotsPerLine * 1e9 / kDotClockHz;
  frame_ns_ = Nanoseconds(std::llround(line_ns_ * kLinesPerFrame));
  dac_ = DefaultTextPalette();
}

void Vga::Start() {
  Nanoseconds first = Nanoseconds(std::llround(line_ns_ * kSyncFirstLine));
  clock_.ScheduleAt<&Vga::OnRetraceStart>(first, this);
}

void Vga::OnRetraceStart() {
  clock_.ScheduleIn<&Vga::OnRetraceStart>(frame_ns_, this);
  if (listener_) listener_();
}

void Vga::SetMode(uint8_t mode, bool clear_memory, bool load_palette) {
  mode_ = mode;
  if (mode == 0x13) ever_graphics_ = true;
  if (clear_memory) {
    if (mode == 0x13) {
      std::memset(memory_.At(kGraphicsBase), 0, 0x10000);
    } else {
      uint8_t* text = memory_.At(kTextBase);
      for (int i = 0; i < 0x4000; ++i) {
        text[2 * i] = ' ';
        text[2 * i + 1] = 0x07;
      }
    }
  }
  if (load_palette) dac_ = mode == 0x13 ? DefaultGraphicsPalette() : DefaultTextPalette();
  dac_address_ = 0;
  dac_component_ = 0;
}

void Vga::RenderRgb(uint32_t* out) const {
  if (!graphics()) {
    std::fill(out, out + kWidth * kHeight, 0u);
    return;
  }
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = uint32_t(Expand6(dac_[i][0])) << 16 | uint32_t(Expand6(dac_[i][1])) << 8 | Expand6(dac_[i][2]);
  const uint8_t* pixels = memory_.At(kGraphicsBase);
  for (int i = 0; i < kWidth * kHeight; ++i) out[i] = lut[pixels[i]];
}

uint8_t Vga::Status() const {
  const Nanoseconds now = clock_.now();
  double in_frame = double(now - FrameStart(now));
  int line = int(in_frame / line_ns_);
  double in_line = in_frame - line * line_ns_;
  uint8_t status = 0;
  if (line >= kLinesShown || in_line >= line_ns_ * kDotsShown / kDotsPerLine) status |= kStatusDisplayOff;
  if (line >= kSyncFirstLine && line < kSyncEndLine) status |= kStatusVerticalRetrace;
  return status;
}

Nanoseconds Vga::NextStatusChange() const {
  Nanoseconds now = clock_.now();
  Nanoseconds frame_start = FrameStart(now);
  double in_frame = double(now - frame_start);
  int line = int(in_frame / line_ns_);
  double shown = line_ns_ * kDotsShown / kDotsPerLine;
  double next;
  if (line < kLinesShown) {
    double in_line = in_frame - line * line_ns_;
    next = in_line < shown ? line * line_ns_ + shown : (line + 1) * line_ns_;
  } else if (line < kSyncFirstLine) {
    next = kSyncFirstLine * line_ns_;
  } else if (line < kSyncEndLine) {
    next = kSyncEndLine * line_ns_;
  } else {
    next = double(frame_ns_);
  }
  Nanoseconds t = frame_start + Nanoseconds(std::ceil(next));
  return t > now ? t : now + 1;
}

uint8_t Vga::ReadPort(uint16_t port) {
  if (port == kInputStatus) {
    ++counters_.status_reads;
    Nanoseconds now = clock_.now();
    if (polling_status_ && now - last_status_read_ <= kLongestPollStep)
      counters_.status_poll_ns += now - last_status_read_;
    last_status_read_ = now;
    polling_status_ = true;
  } else {
    ++counters_.dac_port_accesses;
    polling_status_ = false;
  }
  switch (port) {
    case kInputStatus:
      return Status();
    case kDacWriteIndex:
      return dac_address_;
    case kDacReadIndex:
      return dac_reading_ ? 3 : 0;
    case kPelMask:
      return 0xFF;
    case kDacData: {
      // One address register serves both directions: reads come from the entry before it.
      uint8_t value = dac_[uint8_t(dac_address_ - 1)][dac_component_];
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_address_;
      }
      return value;
    }
    default:
      return 0xFF;
  }
}

void Vga::WritePort(uint16_t port, uint8_t value) {
  if (port != kInputStatus) ++counters_.dac_port_accesses;
  polling_status_ = false;
  switch (port) {
    case kDacWriteIndex:
      dac_address_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      break;
    case kDacReadIndex:
      dac_address_ = uint8_t(value + 1);
      dac_component_ = 0;
      dac_reading_ = true;
      break;
    case kDacData:
      // The DAC stores 6 bits; an entry changes only once all three components are in.
      dac_pending_[dac_component_] = value & 0x3F;
      if (++dac_component_ == 3) {
        dac_[dac_address_] = dac_pending_;
        ++dac_entry_writes_[dac_address_];
        ++counters_.dac_entries_written;
        dac_component_ = 0;
        ++dac_address_;
      }
      break;
    default:
      break;
  }
}

const std::array<Vga::Rgb6, 256>& Vga::DefaultGraphicsPalette() {
  static const std::array<Rgb6, 256> palette = [] {
    std::array<Rgb6, 256> p{};
    static const uint8_t cga[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
    for (int i = 0; i < 16; ++i) p[i] = {cga[i][0], cga[i][1], cga[i][2]};
    static const uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                      0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
    static const uint8_t levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    int n = 32;
    for (const auto& l : levels) {
      // A hue circle from blue: red rises, blue falls, green rises, red falls, blue rises,
      // green falls; four steps each.
      int r = 0, g = 0, b = 4;
      const int moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
      for (const auto& m : moves) {
        for (int s = 0; s < 4; ++s) {
          p[n++] = {l[r], l[g], l[b]};
          int* c = m[0] == 0 ? &r : m[0] == 1 ? &g : &b;
          *c += m[1];
        }
      }
    }
    return p;
  }();
  return palette;
}

const std::array<Vga::Rgb6, 256>& Vga::DefaultTextPalette() {
  static const std::array<Rgb6, 256> palette = [] {
    std::array<Rgb6, 256> p{};
    // The EGA's 64 colours, rgbRGB: low bits two thirds, high bits one third.
    for (int i = 0; i < 64; ++i) {
      auto c = [i](int low, int high) { return uint8_t(((i >> low) & 1) * 0x2A + ((i >> high) & 1) * 0x15); };
      p[i] = {c(2, 5), c(1, 4), c(0, 3)};
    }
    return p;
  }();
  return palette;
}

}  // namespace pc
