#include "pc/vga.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/memory.h"

namespace pc {

Vga::Vga(Clock& clock, Memory& memory) : clock_(clock), memory_(memory) {
  line_ns_ = kDotsPerLine * 1e9 / kDotClockHz;
  frame_ns_ = Nanoseconds(std::llround(line_ns_ * kLinesPerFrame));
  // Every VGA has the same timing: one table serves them all.
  static const std::vector<StatusSpan> spans = MakeStatusSpans(line_ns_, frame_ns_);
  status_spans_ = &spans;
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
      // These 16384 character and attribute pairs fill 32 KB, far more than the 2000 cells of one
      // screen.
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

// The caller provides room for 64000 pixels; outside mode 0x13 they all come out black.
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

namespace {

// Where a moment lies in the frame: its line, and whether the line's shown part is over.
// The status and its next change follow from these two alone.
struct Place {
  int line;
  bool past_shown;
  int Order() const { return 2 * line + past_shown; }  // grows with the time in the frame
};

Place PlaceIn(double in_frame, double line_ns) {
  const int line = int(in_frame / line_ns);
  const double in_line = in_frame - line * line_ns;
  return {line, in_line >= line_ns * Vga::kDotsShown / Vga::kDotsPerLine};
}

uint8_t StatusAt(Place p) {
  uint8_t status = 0;
  if (p.line >= Vga::kLinesShown || p.past_shown) status |= Vga::kStatusDisplayOff;
  if (p.line >= Vga::kSyncFirstLine && p.line < Vga::kSyncEndLine) status |= Vga::kStatusVerticalRetrace;
  return status;
}

// The next change after a moment at `p`, from the frame's start, rounded up to a nanosecond.
Nanoseconds NextChangeAfter(Place p, double line_ns, Nanoseconds frame_ns) {
  double next;
  if (p.line < Vga::kLinesShown) {
    const double shown = line_ns * Vga::kDotsShown / Vga::kDotsPerLine;
    next = !p.past_shown ? p.line * line_ns + shown : (p.line + 1) * line_ns;
  } else if (p.line < Vga::kSyncFirstLine) {
    next = Vga::kSyncFirstLine * line_ns;
  } else if (p.line < Vga::kSyncEndLine) {
    next = Vga::kSyncEndLine * line_ns;
  } else {
    next = double(frame_ns);
  }
  return Nanoseconds(std::ceil(next));
}

}  // namespace

// The frame cut where the place changes, each cut found to the nanosecond with the very
// expressions above, so a look-up answers exactly as they would. A cut lies within a
// nanosecond or two of where the line's timing puts it; from there the search steps to it.
std::vector<Vga::StatusSpan> Vga::MakeStatusSpans(double line_ns, Nanoseconds frame_ns) {
  std::vector<StatusSpan> spans;
  const double shown = line_ns * kDotsShown / kDotsPerLine;
  for (Nanoseconds start = 0; start < frame_ns;) {
    const Place p = PlaceIn(double(start), line_ns);
    const auto same = [&](Nanoseconds t) { return PlaceIn(double(t), line_ns).Order() == p.Order(); };
    // The place's order only grows through the frame: the first moment of a later one.
    const double guess = p.past_shown ? (p.line + 1) * line_ns : p.line * line_ns + shown;
    Nanoseconds end = std::clamp(Nanoseconds(guess), start + 1, frame_ns);
    while (end > start + 1 && !same(end - 1)) --end;
    while (end < frame_ns && same(end)) ++end;
    spans.push_back({start, NextChangeAfter(p, line_ns, frame_ns), StatusAt(p)});
    start = end;
  }
  spans.push_back({frame_ns, frame_ns, 0});  // the end, where the next frame begins
  return spans;
}

const Vga::StatusSpan& Vga::SpanAt(Nanoseconds in_frame) const {
  const std::vector<StatusSpan>& spans = *status_spans_;
  // Time goes forward: the span of the last look-up, or the next one, nearly always.
  size_t i = span_;
  if (!(spans[i].start <= in_frame && in_frame < spans[i + 1].start)) {
    if (i + 2 < spans.size() && spans[i + 1].start <= in_frame && in_frame < spans[i + 2].start) {
      ++i;
    } else {
      auto after = std::upper_bound(spans.begin(), spans.end() - 1, in_frame,
                                    [](Nanoseconds t, const StatusSpan& s) { return t < s.start; });
      i = size_t(after - spans.begin()) - 1;
    }
    span_ = i;
  }
  return spans[i];
}

uint8_t Vga::Status() const {
  const Nanoseconds now = clock_.now();
  return SpanAt(now - FrameStart(now)).status;
}

Nanoseconds Vga::NextStatusChange() const {
  const Nanoseconds now = clock_.now();
  const Nanoseconds frame_start = FrameStart(now);
  const Nanoseconds t = frame_start + SpanAt(now - frame_start).next;
  return t > now ? t : now + 1;
}

uint8_t Vga::ReadPort(uint16_t port) {
  if (port == kInputStatus) {
    ++counters_.status_reads;
    Nanoseconds now = clock_.now();
    // Only gaps between consecutive status reads count; a DAC access or any port write in between
    // breaks the run.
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
      // The flag is only reported here; it does not restrict which way the data port may be used.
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
      // Kept one ahead because data reads use the entry before it: writing 5 stores 6, three reads
      // return entry 5, and the address becomes 7.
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
    // Nine rows of 24 colours fill entries 32 to 247; 248 to 255 stay black.
    int n = 32;
    for (const auto& l : levels) {
      // A hue circle from blue: red rises, blue falls, green rises, red falls, blue rises,
      // green falls; four steps each.
      int r = 0, g = 0, b = 4;
      const int moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
      for (const auto& m : moves) {
        for (int s = 0; s < 4; ++s) {
          // Stored before the move, so the circle closes without repeating blue. The first row has
          // blue at 32, magenta at 36 and red at 40.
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
      // Entry 0x14 has bits 2 and 4 set, giving red 0x2A, green 0x15 and blue 0: brown. Entries
      // from 64 on stay black.
      auto c = [i](int low, int high) { return uint8_t(((i >> low) & 1) * 0x2A + ((i >> high) & 1) * 0x15); };
      p[i] = {c(2, 5), c(1, 4), c(0, 3)};
    }
    return p;
  }();
  return palette;
}

}  // namespace pc
