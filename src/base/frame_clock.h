#pragma once
// The 65 Hz frame clock on the timer interrupt, and the hooking of the timer and keyboard
// vectors (the keyboard's handler, which ends the show on Esc, is the shell's).
#include <cstdint>

#include "pc/far_ptr.h"

extern uint16_t FrameTicks;
extern uint8_t TicksPerFrame;
extern uint32_t TimerDivisor;
extern uint32_t TimerAccumulator;
extern pc::FarPtr OldTimerVector;
extern pc::FarPtr OldKeyboardVector;

// Whether the program's handlers are in the vectors now.
extern bool TimerHooked;
extern bool KeyboardHooked;

void HookTimer(void (*handler)(), uint16_t rate);
void UnhookTimer();
void HookKeyboard(void (*handler)());
void UnhookKeyboard();
void TimerInterrupt();

// The scenes' frame wait: until TicksPerFrame ticks have passed, then the clock restarts.
void WaitFrame();

// Gives the timer and the keyboard back if they are still hooked; the exit action of every
// end of the process that does not pass through Shutdown.
void RestoreSystemInterrupts();
