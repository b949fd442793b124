/*
 * Runs timer channel 0 at a chosen rate, counts its interrupts in FrameTicks and lets WaitFrame
 * sleep until TicksPerFrame of them have passed. The interrupt handler passes some ticks on to the
 * saved system handler. Hooking saves the old vector and unhooking puts it back, so a hook must
 * come before its unhook.
 */
#include "base/frame_clock.h"

#include "pc/api.h"

namespace {
constexpr uint8_t kTimerVector = 0x08, kKeyboardVector = 0x09;
constexpr uint16_t kTimerControl = 0x43, kTimerChannel0 = 0x40;
constexpr uint8_t kChannel0Mode3Binary = 0x36;  // low then high byte, square wave
constexpr uint32_t kTimerInputHz = 1193180;
constexpr uint32_t kBiosTickDivisor = 65536;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
}  // namespace

bool TimerHooked = false;
bool KeyboardHooked = false;

uint16_t FrameTicks = 0;
uint8_t TicksPerFrame = 0;
uint32_t TimerDivisor = 0;
uint32_t TimerAccumulator = 0;
pc::FarPtr OldTimerVector;
pc::FarPtr OldKeyboardVector;

void HookTimer(void (*handler)(), uint16_t rate) {
  TimerAccumulator = 0;
  // The divisor must fit 16 bits, so the rate must be at least 19; 65 gives 18356.
  TimerDivisor = kTimerInputHz / rate;
  OldTimerVector = pc::GetVector(kTimerVector);
  pc::SetVector(kTimerVector, pc::CodeAddress(handler));
  TimerHooked = true;
  pc::Cli();
  pc::Out(kTimerControl, kChannel0Mode3Binary);
  pc::Out(kTimerChannel0, uint8_t(TimerDivisor));
  pc::Out(kTimerChannel0, uint8_t(TimerDivisor >> 8));
  pc::Sti();
}

void UnhookTimer() {
  pc::Cli();
  pc::Out(kTimerControl, kChannel0Mode3Binary);
  // A count of zero means 65536 to the timer, the BIOS rate of 18.2 Hz.
  pc::Out(kTimerChannel0, 0);
  pc::Out(kTimerChannel0, 0);
  pc::Sti();
  pc::SetVector(kTimerVector, OldTimerVector);
  TimerHooked = false;
}

void HookKeyboard(void (*handler)()) {
  OldKeyboardVector = pc::GetVector(kKeyboardVector);
  pc::SetVector(kKeyboardVector, pc::CodeAddress(handler));
  KeyboardHooked = true;
}

void UnhookKeyboard() {
  pc::SetVector(kKeyboardVector, OldKeyboardVector);
  KeyboardHooked = false;
}

void TimerInterrupt() {
  ++FrameTicks;
  TimerAccumulator += TimerDivisor;
  // The system's handler keeps its 18.2 calls a second, so the time of day stays right;
  // it sends the end-of-interrupt itself.
  if (TimerAccumulator >= kBiosTickDivisor) {
    // Subtracting keeps the remainder: with 18356 the fourth tick reaches 73424, which leaves 7888
    // for the next round.
    TimerAccumulator -= kBiosTickDivisor;
    pc::CallInterruptHandler(OldTimerVector);
  } else {
    pc::Out(kPicCommand, kEndOfInterrupt);
  }
}

void WaitFrame() {
  while (TicksPerFrame > FrameTicks) pc::Hlt();
  // Ticks beyond the frame are dropped, so a slow frame is not made up later.
  FrameTicks = 0;
}

void RestoreSystemInterrupts() {
  if (TimerHooked) UnhookTimer();
  if (KeyboardHooked) UnhookKeyboard();
}
