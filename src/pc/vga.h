#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/port_bus.h"

namespace pc {

class Memory;

// The VGA as the programs see it: modes 3 (80x25 colour text at 0xB8000) and 0x13 (320x200,
// one byte per pixel at 0xA0000), the DAC with its 6-bit entries and its index rules, and
// the input status register with the real mode-13h timing (449 lines of 31.78 us, 70.09 Hz).
class Vga : public PortDevice {
 public:
  static constexpr uint16_t kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9;
  static constexpr uint16_t kPelMask = 0x3C6, kInputStatus = 0x3DA;
  static constexpr uint8_t kStatusDisplayOff = 0x01, kStatusVerticalRetrace = 0x08;
  static constexpr uint32_t kGraphicsBase = 0xA0000, kTextBase = 0xB8000;
  static constexpr int kWidth = 320, kHeight = 200;
  static constexpr int kTextColumns = 80, kTextRows = 25;

  // Mode-13h timing, from the 25.175 MHz dot clock and the BIOS's CRTC values.
  static constexpr double kDotClockHz = 25175000.0;
  static constexpr int kDotsPerLine = 800, kDotsShown = 640;
  static constexpr int kLinesPerFrame = 449, kLinesShown = 400;
  static constexpr int kSyncFirstLine = 412, kSyncEndLine = 414;

  using Rgb6 = std::array<uint8_t, 3>;

  Vga(Clock& clock, Memory& memory);

  // Called at the start of every vertical retrace (the moment a frame has been shown).
  void set_retrace_listener(std::function<void()> listener) { listener_ = std::move(listener); }
  void Start();

  // The BIOS mode set: clear (unless asked to keep memory) and load the mode's default DAC.
  void SetMode(uint8_t mode, bool clear_memory = true, bool load_palette = true);
  uint8_t mode() const { return mode_; }
  bool graphics() const { return mode_ == 0x13; }
  bool ever_graphics() const { return ever_graphics_; }

  const Rgb6& dac(int index) const { return dac_[index]; }
  void set_dac(int index, Rgb6 value) { dac_[index] = value; }
  // The displayed mode-13h picture as 0xRRGGBB per pixel, 8 bits a component.
  void RenderRgb(uint32_t* out) const;
  static uint8_t Expand6(uint8_t c) { return uint8_t((c << 2) | (c >> 4)); }

  Nanoseconds frame_ns() const { return frame_ns_; }
  uint8_t Status() const;
  // When the status register will next read differently.
  Nanoseconds NextStatusChange() const;

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  // Running totals an onlooker may read (the x-ray view); the device never looks at them.
  struct Counters {
    uint64_t dac_entries_written = 0;  // entries completed through 0x3C9
    uint64_t dac_port_accesses = 0;    // 0x3C6..0x3C9
    uint64_t status_reads = 0;         // 0x3DA
    // Machine time between back-to-back reads of 0x3DA: a program spinning on it.
    Nanoseconds status_poll_ns = 0;
  };
  const Counters& counters() const { return counters_; }
  // How often each DAC entry has been written; two readings apart show which ones changed.
  const std::array<uint32_t, 256>& dac_entry_writes() const { return dac_entry_writes_; }
  // Longer than this between two status reads is not one poll loop: the machine lets a
  // spinning program run to the next status change, at most about 35 lines away.
  static constexpr Nanoseconds kLongestPollStep = 2 * kMillisecond;

  static const std::array<Rgb6, 256>& DefaultGraphicsPalette();
  static const std::array<Rgb6, 256>& DefaultTextPalette();

 private:
  void OnRetraceStart();
  // A stretch of the frame over which the status reads the same: from `start` (time within
  // the frame) to the next span's start, with the status there and its next change.
  struct StatusSpan {
    Nanoseconds start;
    Nanoseconds next;
    uint8_t status;
  };
  static std::vector<StatusSpan> MakeStatusSpans(double line_ns, Nanoseconds frame_ns);
  const StatusSpan& SpanAt(Nanoseconds in_frame) const;
  // The start of the frame `now` lies in: now - now % frame_ns_, remembered from the last
  // call, since a program polling the status port asks within one frame thousands of times.
  Nanoseconds FrameStart(Nanoseconds now) const {
    if (now < frame_start_ || now - frame_start_ >= frame_ns_) frame_start_ = now - now % frame_ns_;
    return frame_start_;
  }

  Clock& clock_;
  Memory& memory_;
  std::function<void()> listener_;
  uint8_t mode_ = 3;
  bool ever_graphics_ = false;
  std::array<Rgb6, 256> dac_{};
  uint8_t dac_address_ = 0;
  uint8_t dac_component_ = 0;
  Rgb6 dac_pending_{};
  bool dac_reading_ = false;
  double line_ns_;
  Nanoseconds frame_ns_;
  Counters counters_;
  std::array<uint32_t, 256> dac_entry_writes_{};
  mutable Nanoseconds frame_start_ = 0;
  const std::vector<StatusSpan>* status_spans_;
  mutable size_t span_ = 0;  // the span of the last look-up
  Nanoseconds last_status_read_ = 0;
  bool polling_status_ = false;  // the last VGA access was a status read
};

}  // namespace pc
