#pragma once
// The program's keyboard interrupt: it acknowledges every key and ends the show on Esc.
#include <cstdint>

extern uint8_t LastScanCode;

void KeyboardInterrupt();
