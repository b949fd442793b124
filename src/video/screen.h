#pragma once
// The mode-13h screen model and the colour-table primitives the scenes build on.
#include <array>
#include <cstdint>

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;
constexpr uint16_t ScreenWords = 32000;

// 256 entries of (red, green, blue), 6 bits each when used as a fade target.
using PaletteTable = std::array<uint8_t, 768>;
// The palette of the last picture loaded.
extern PaletteTable PicturePalette;
// The off-screen page, 64000 bytes, allocated by start-up.
extern uint8_t* VirtualScreen;

// Video memory of mode 13h, segment 0xA000.
uint8_t* Screen();

void SetVideoMode(uint8_t mode);
void PutPixel(int16_t x, int16_t y, uint8_t colour);
uint8_t GetPixel(int16_t x, int16_t y);
void WaitRetrace();
void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void SetPalette(const PaletteTable& table);
void BlackPalette();
// One step toward the table over first..last, last included.
void FadeUpStep(uint8_t first, uint8_t last, const PaletteTable& table);
// One step toward black over first..last - 1: last is not included.
void FadeDownStep(uint8_t first, uint8_t last, uint8_t amount);
void FlashScreen();
