#include "video/screen.h"

#include "pc/api.h"
#include "shell/system_helpers.h"

namespace {
constexpr uint32_t kVideoMemory = 0xA0000;
constexpr uint16_t kDacReadIndex = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
}  // namespace

PaletteTable PicturePalette;
uint8_t* VirtualScreen = nullptr;

uint8_t* Screen() { return pc::Linear(kVideoMemory); }

void SetVideoMode(uint8_t mode) { bios::SetVideoMode(mode); }

void PutPixel(int16_t x, int16_t y, uint8_t colour) {
  Screen()[uint16_t(y * ScreenWidth + x)] = colour;
}

uint8_t GetPixel(int16_t x, int16_t y) { return Screen()[uint16_t(y * ScreenWidth + x)]; }

void WaitRetrace() {
  while (pc::In(kInputStatus) & kVerticalRetrace) {
  }
  while (!(pc::In(kInputStatus) & kVerticalRetrace)) {
  }
}

void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::Out(kDacWriteIndex, index);
  pc::Out(kDacData, red);
  pc::Out(kDacData, green);
  pc::Out(kDacData, blue);
}

void SetPalette(const PaletteTable& table) {
  pc::Out(kDacWriteIndex, 0);
  for (uint8_t c : table) pc::Out(kDacData, c);
}

void BlackPalette() {
  pc::Out(kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) pc::Out(kDacData, 0);
}

void FadeUpStep(uint8_t first, uint8_t last, const PaletteTable& table) {
  for (int i = first; i <= last; ++i) {
    pc::Out(kDacReadIndex, uint8_t(i));
    uint8_t c[3];
    for (auto& v : c) v = pc::In(kDacData);
    for (int k = 0; k < 3; ++k)
      if (c[k] != table[size_t(i) * 3 + k]) ++c[k];  // above the target it wraps through 0
    pc::Out(kDacWriteIndex, uint8_t(i));
    for (uint8_t v : c) pc::Out(kDacData, v);
  }
}

void FadeDownStep(uint8_t first, uint8_t last, uint8_t amount) {
  for (int i = first; i < last; ++i) {
    pc::Out(kDacReadIndex, uint8_t(i));
    uint8_t c[3];
    for (auto& v : c) v = pc::In(kDacData);
    for (auto& v : c) v = v >= amount ? uint8_t(v - amount) : 0;
    pc::Out(kDacWriteIndex, uint8_t(i));
    for (uint8_t v : c) pc::Out(kDacData, v);
  }
}

void FlashScreen() {
  FillWords(Screen(), ScreenWords, 0);
  SetColor(0, 15, 15, 15);
  for (int i = 0; i < 16; ++i) {
    FadeDownStep(0, 1, 1);
    WaitRetrace();
  }
}
