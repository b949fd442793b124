#pragma once
#include <cstdint>

#include "pc/far_ptr.h"

namespace pc {

class Machine;

// The ROM BIOS services the programs use, and its own interrupt handlers.
class Bios {
 public:
  // BIOS data area (segment 0x40).
  static constexpr uint32_t kTickCount = 0x46C;  // dword, 18.2 Hz since midnight
  static constexpr uint32_t kMidnightFlag = 0x470;
  static constexpr uint32_t kMotorCount = 0x440;
  static constexpr uint32_t kKeyboardHead = 0x41A, kKeyboardTail = 0x41C;
  static constexpr uint32_t kKeyboardBufferStart = 0x480, kKeyboardBufferEnd = 0x482;
  static constexpr uint16_t kBufferFirst = 0x1E, kBufferLimit = 0x3E;
  static constexpr uint32_t kVideoMode = 0x449, kColumns = 0x44A, kCursorPositions = 0x450;
  static constexpr uint32_t kActivePage = 0x462;
  static constexpr uint32_t kTicksPerDay = 0x1800B0;

  explicit Bios(Machine& machine) : m_(machine) {}
  void PowerOn(int32_t seconds_after_midnight);

  // int 10h AH=00h: mode set. Bit 7 of the mode keeps video memory.
  void SetVideoMode(uint8_t mode);
  // int 10h AH=02h.
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  uint8_t cursor_row(uint8_t page = 0) const;
  uint8_t cursor_column(uint8_t page = 0) const;
  // int 15h AH=86h: waits, with interrupts enabled, for the given microseconds.
  // Returns false (carry set) when a wait is already running.
  bool Wait(uint32_t microseconds);
  // int 1Ah AH=00h.
  uint32_t TickCount() const;

  // Keys waiting in the BIOS keyboard buffer (scan << 8 | ASCII).
  int KeysBuffered() const;

  FarPtr timer_handler() const { return timer_handler_; }
  FarPtr keyboard_handler() const { return keyboard_handler_; }

 private:
  void TimerInterrupt();
  void KeyboardInterrupt();
  void StoreKey(uint16_t key);

  Machine& m_;
  FarPtr timer_handler_, keyboard_handler_;
  bool waiting_ = false;
  bool extended_prefix_ = false;
};

}  // namespace pc
