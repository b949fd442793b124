#pragma once
// The x-ray panel: one 320 x 200 picture of the readings, laid out so a glance finds each
// part (the song across the top, the palette on the left, the sound card and the machine on
// the right, the program along the bottom).
#include <cstdint>

#include "host/xray/readings.h"

namespace host::xray {

constexpr int kPanelWidth = 320, kPanelHeight = 200;

// The palette grid: entry i is a square of kPaletteCell pixels of its colour at
// (kPaletteX + (i % 16) * kPalettePitch, kPaletteY + (i / 16) * kPalettePitch).
constexpr int kPaletteX = 5, kPaletteY = 73, kPaletteCell = 4, kPalettePitch = 5;

// Draws the panel into `rgb`, kPanelWidth x kPanelHeight pixels 0xRRGGBB, row by row, with
// `stride` pixels from one row to the next (a panel beside the show's picture in one frame).
void DrawPanel(const Readings& r, uint32_t* rgb, int stride = kPanelWidth);

}  // namespace host::xray
