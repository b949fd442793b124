/*
 * Draws and colours through the VGA itself: pixels go straight into video memory, colours through
 * the DAC's index and data ports. The DAC moves to the next entry after three components, so the
 * whole-table writers set the index once. The fades keep no state of their own; they read the
 * current colours back, change them by one step and write them again, leaving the number of steps
 * and the pacing with WaitRetrace to the caller.
 */
#include "video/screen.h"

#include "base/system_helpers.h"
#include "pc/api.h"

namespace {
// The program's own view of the VGA: these are the ports and bits a DOS program writes.
constexpr uint32_t kVideoMemory = 0xA0000;
constexpr uint16_t kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
using Rgb = std::array<uint8_t, 3>;

Rgb ReadDacEntry(uint8_t index) {
  pc::Out(kDacReadIndex, index);
  Rgb c;
  for (auto& v : c) v = pc::In(kDacData);
  return c;
}

void WriteDacEntry(uint8_t index, const Rgb& c) {
  pc::Out(kDacWriteIndex, index);
  for (uint8_t v : c) pc::Out(kDacData, v);
}

}  // namespace

PaletteTable PicturePalette;
uint8_t* VirtualScreen = nullptr;

uint8_t* Screen() { return pc::Linear(kVideoMemory); }

void SetVideoMode(uint8_t mode) { bios::SetVideoMode(mode); }

// The offset is cut to 16 bits, so a point outside the screen stays within the 64 KB segment but
// lands elsewhere: x = 320, y = 0 is the first pixel of row 1.
void PutPixel(int16_t x, int16_t y, uint8_t colour) { Screen()[uint16_t(y * ScreenWidth + x)] = colour; }

uint8_t GetPixel(int16_t x, int16_t y) { return Screen()[uint16_t(y * ScreenWidth + x)]; }

void WaitRetrace() {
  // A retrace already under way is waited out first, so the return falls at the start of a new one
  // and two quick calls cannot count the same retrace twice.
  while (pc::In(kInputStatus) & kVerticalRetrace) {
  }
  while (!(pc::In(kInputStatus) & kVerticalRetrace)) {
  }
}

void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  WriteDacEntry(index, {red, green, blue});
}

void SetPalette(const PaletteTable& table) {
  pc::Out(kDacWriteIndex, 0);
  for (uint8_t c : table) pc::Out(kDacData, c);
}

void BlackPalette() {
  pc::Out(kDacWriteIndex, 0);
  for (size_t i = 0; i < std::tuple_size_v<PaletteTable>; ++i) pc::Out(kDacData, 0);
}

void FadeUpStep(uint8_t first, uint8_t last, const PaletteTable& table) {
  // The counter is an int because last may be 255, which a uint8_t could never exceed.
  for (int i = first; i <= last; ++i) {
    Rgb c = ReadDacEntry(uint8_t(i));
    for (int k = 0; k < 3; ++k)
      if (c[k] != table[size_t(i) * 3 + k]) ++c[k];  // above the target it wraps through 0
    WriteDacEntry(uint8_t(i), c);
  }
}

void FadeDownStep(uint8_t first, uint8_t last, uint8_t amount) {
  for (int i = first; i < last; ++i) {
    Rgb c = ReadDacEntry(uint8_t(i));
    // Stops at 0 instead of wrapping: 5 less an amount of 8 gives 0.
    for (auto& v : c) v = v >= amount ? uint8_t(v - amount) : 0;
    WriteDacEntry(uint8_t(i), c);
  }
}

void FlashScreen() {
  FillWords(Screen(), ScreenWords, 0);
  SetColor(0, 15, 15, 15);
  for (int i = 0; i < 16; ++i) {
    // The end is exclusive, so only entry 0 fades, and the whole screen was just filled with it.
    // It goes from 15 to 0 in 15 steps; the sixteenth holds black for one more retrace.
    FadeDownStep(0, 1, 1);
    WaitRetrace();
  }
}
