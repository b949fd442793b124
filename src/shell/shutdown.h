#pragma once
#include <cstdint>

// The 80 x 50 text image shown at the end: a 6-byte header (width, height, size of the cell
// data) and 8000 bytes of character/attribute cells.
extern const uint8_t* const EndScreenImage;
constexpr int EndScreenHeaderSize = 6;

// Set while Shutdown runs: a second Esc must not release everything twice.
extern bool ShutdownRunning;

// The one way out of a running show: gives the PC back, shows the end screen, exits with 0.
// A second call while it runs (Esc again) returns at once.
void Shutdown();
