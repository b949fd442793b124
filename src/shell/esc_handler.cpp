/*
 * Acknowledges the key to the keyboard and the interrupt controller before testing for Esc,
 * because Shutdown ends the program and does not come back to finish the interrupt.
 */
#include "shell/esc_handler.h"

#include "pc/api.h"
#include "shell/shutdown.h"

namespace {
constexpr uint16_t kKeyboardData = 0x60, kSystemControl = 0x61;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kEscMake = 0x01;
}  // namespace

uint8_t LastScanCode = 0;

void KeyboardInterrupt() {
  pc::Cli();
  LastScanCode = pc::In(kKeyboardData);
  uint8_t control = pc::In(kSystemControl);
  // Bit 7 goes high and then low to acknowledge the scan code; the other bits keep the state just
  // read.
  pc::Out(kSystemControl, control | 0x80);
  pc::Out(kSystemControl, control & 0x7F);
  pc::Out(kPicCommand, kEndOfInterrupt);
  pc::Sti();
  if (LastScanCode == kEscMake) Shutdown();
}
