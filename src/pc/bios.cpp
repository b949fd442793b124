#include "pc/bios.h"

#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t kSpecificEoi = 0x60, kSlaveIrq9Input = 1;

// The ASCII a BIOS gives for the scan codes it knows without shift states.
uint8_t AsciiOf(uint8_t scan) {
  static const char* const row1 =
      "\x1b"
      "1234567890-=\b\tqwertyuiop[]\r";            // 0x01..0x1C
  static const char* const row2 = "asdfghjkl;'`";  // 0x1E..0x29
  static const char* const row3 = "\\zxcvbnm,./";  // 0x2B..0x35
  if (scan >= 0x01 && scan <= 0x1C) return uint8_t(row1[scan - 0x01]);
  if (scan >= 0x1E && scan <= 0x29) return uint8_t(row2[scan - 0x1E]);
  if (scan >= 0x2B && scan <= 0x35) return uint8_t(row3[scan - 0x2B]);
  if (scan == 0x39) return ' ';
  return 0;
}

}  // namespace

void Bios::PowerOn(int32_t seconds_after_midnight) {
  Memory& mem = m_.memory();
  // Every vector points at an IRET until something installs itself.
  FarPtr iret = m_.CodeAddress([] {}, Machine::kBiosSegment, "BIOS IRET");
  for (int n = 0; n < 256; ++n) m_.SetVector(uint8_t(n), iret);
  // Unexpected hardware interrupts get their end-of-interrupt, so a line left unmasked
  // without a handler does not block the lower ones.
  FarPtr master_eoi = m_.CodeAddress([this] { m_.Out(Pic::kMasterCommand, Pic::kNonSpecificEoi); },
                                     Machine::kBiosSegment, "BIOS default IRQ 0-7");
  FarPtr slave_eoi = m_.CodeAddress(
      [this] {
        m_.Out(Pic::kSlaveCommand, Pic::kNonSpecificEoi);
        m_.Out(Pic::kMasterCommand, Pic::kNonSpecificEoi);
      },
      Machine::kBiosSegment, "BIOS default IRQ 8-15");
  for (int n = 0x08; n <= 0x0F; ++n) m_.SetVector(uint8_t(n), master_eoi);
  for (int n = 0x70; n <= 0x77; ++n) m_.SetVector(uint8_t(n), slave_eoi);
  // The AT's bus pin IRQ2 arrives at the slave's IR1: the BIOS ends it there and hands it on
  // as INT 0Ah, so that a handler written for line 2 of a PC still runs; that handler ends
  // it on the master, through whose IR2 the slave's request came.
  m_.SetVector(0x71, m_.CodeAddress(
                         [this] {
                           m_.Out(Pic::kSlaveCommand, kSpecificEoi | kSlaveIrq9Input);
                           m_.Interrupt(0x0A);
                         },
                         Machine::kBiosSegment, "BIOS INT 71h"));
  timer_handler_ = m_.CodeAddress([this] { TimerInterrupt(); }, Machine::kBiosSegment, "BIOS INT 08h");
  keyboard_handler_ = m_.CodeAddress([this] { KeyboardInterrupt(); }, Machine::kBiosSegment, "BIOS INT 09h");
  m_.SetVector(0x08, timer_handler_);
  m_.SetVector(0x09, keyboard_handler_);

  uint32_t ticks = uint32_t((int64_t(seconds_after_midnight) * Pit::kInputHz) / Pit::kBiosDivisor);
  mem.Write32(kTickCount, ticks % kTicksPerDay);
  mem.Write8(kMidnightFlag, 0);
  mem.Write16(kKeyboardHead, kBufferFirst);
  mem.Write16(kKeyboardTail, kBufferFirst);
  mem.Write16(kKeyboardBufferStart, kBufferFirst);
  mem.Write16(kKeyboardBufferEnd, kBufferLimit);
  SetVideoMode(3);
}

void Bios::TimerInterrupt() {
  m_.Sti();
  Memory& mem = m_.memory();
  uint32_t ticks = mem.Read32(kTickCount) + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    mem.Write8(kMidnightFlag, 1);
  }
  mem.Write32(kTickCount, ticks);
  if (uint8_t motor = mem.Read8(kMotorCount)) mem.Write8(kMotorCount, uint8_t(motor - 1));
  m_.Interrupt(0x1C);
  m_.Cli();
  m_.Out(Pic::kMasterCommand, Pic::kNonSpecificEoi);
}

void Bios::KeyboardInterrupt() {
  uint8_t scan = m_.In(Keyboard::kData);
  if (scan == 0xE0) {
    extended_prefix_ = true;
  } else {
    bool extended = extended_prefix_;
    extended_prefix_ = false;
    if (!(scan & Keyboard::kBreakBit)) {
      uint8_t ascii = extended ? 0xE0 : AsciiOf(scan);
      StoreKey(uint16_t(scan << 8 | ascii));
    }
  }
  m_.Out(Pic::kMasterCommand, Pic::kNonSpecificEoi);
}

void Bios::StoreKey(uint16_t key) {
  Memory& mem = m_.memory();
  uint16_t tail = mem.Read16(kKeyboardTail);
  uint16_t next = uint16_t(tail + 2);
  if (next >= kBufferLimit) next = kBufferFirst;
  if (next == mem.Read16(kKeyboardHead)) return;  // full: the real BIOS beeps
  mem.Write16(Memory::kBiosData + tail, key);
  mem.Write16(kKeyboardTail, next);
}

int Bios::KeysBuffered() const {
  const Memory& mem = m_.memory();
  int head = mem.Read16(kKeyboardHead), tail = mem.Read16(kKeyboardTail);
  int bytes = tail - head;
  if (bytes < 0) bytes += kBufferLimit - kBufferFirst;
  return bytes / 2;
}

void Bios::SetVideoMode(uint8_t mode) {
  uint8_t number = mode & 0x7F;
  m_.vga().SetMode(number, !(mode & 0x80));
  Memory& mem = m_.memory();
  mem.Write8(kVideoMode, number);
  mem.Write16(kColumns, number == 0x13 ? 40 : 80);
  for (int page = 0; page < 8; ++page) mem.Write16(kCursorPositions + 2 * page, 0);
  mem.Write8(kActivePage, 0);
}

void Bios::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  if (page > 7) return;
  m_.memory().Write8(kCursorPositions + 2 * page, column);
  m_.memory().Write8(kCursorPositions + 2 * page + 1, row);
}

uint8_t Bios::cursor_row(uint8_t page) const { return m_.memory().Read8(kCursorPositions + 2 * page + 1); }
uint8_t Bios::cursor_column(uint8_t page) const { return m_.memory().Read8(kCursorPositions + 2 * page); }

bool Bios::Wait(uint32_t microseconds) {
  if (waiting_) return false;
  waiting_ = true;
  bool flag = m_.interrupt_flag();
  m_.Sti();
  m_.RunUntil(m_.clock().now() + Nanoseconds(microseconds) * kMicrosecond);
  m_.set_interrupt_flag(flag);
  waiting_ = false;
  return true;
}

uint32_t Bios::TickCount() const { return m_.memory().Read32(kTickCount); }

}  // namespace pc
