// Programming the PC's DMA controllers for memory-to-card transfers.
#include "pc/api.h"
#include "sb/sb_output.h"

namespace {

// Page register port of each channel (4 is the cascade and never used).
constexpr uint16_t DmaPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x00, 0x8B, 0x89, 0x8A};

// The byte controller's ports, and the word controller's counterparts.
constexpr uint16_t kMask8 = 0x0A, kMode8 = 0x0B, kFlipFlop8 = 0x0C;
constexpr uint16_t kMask16 = 0xD4, kMode16 = 0xD6, kFlipFlop16 = 0xD8;
constexpr uint8_t kMaskBit = 0x04;
// Single transfer, read (memory to card); bit 4 turns on auto-initialisation.
constexpr uint8_t kModePlayback = 0x48, kModeAutoInit = 0x10;

void Write16(uint16_t port, uint16_t value) {
  pc::Out(port, uint8_t(value));
  pc::Out(port, uint8_t(value >> 8));
}

}  // namespace

void DmaProgram(uint8_t channel, pc::FarPtr buffer, uint32_t length, uint8_t auto_init) {
  if (channel > 7) return;  // no such channel: leave the controllers alone
  uint32_t a = buffer.Linear();
  if (channel > 3) a >>= 1;  // the word controller addresses words
  uint8_t page = uint8_t(a >> 16);
  uint16_t address = uint16_t(a);
  uint8_t mode = uint8_t(kModePlayback | (auto_init ? kModeAutoInit : 0));
  pc::Cli();
  DmaMask(channel);
  if (channel <= 3) {
    pc::Out(kFlipFlop8, 0);
    pc::Out(kMode8, uint8_t(mode | channel));
    pc::Out(DmaPagePorts[channel], page);
    Write16(uint16_t(2 * channel), address);
    Write16(uint16_t(2 * channel + 1), uint16_t(length - 1));
    pc::Out(kMask8, channel);
  } else {
    uint8_t c = uint8_t(channel - 4);
    // The page register holds address bits 17..23 in its bits 1..7.
    page = uint8_t(page * 2);
    pc::Out(kFlipFlop16, 0);
    pc::Out(kMode16, uint8_t(mode | c));
    pc::Out(DmaPagePorts[channel], page);
    Write16(uint16_t(0xC0 + 4 * c), address);
    Write16(uint16_t(0xC2 + 4 * c), uint16_t(length / 2 - 1));
    pc::Out(kMask16, c);
  }
  pc::Sti();
}

void DmaMask(uint8_t channel) {
  if (channel < 4) {
    pc::Out(kMask8, uint8_t(channel | kMaskBit));
  } else {
    pc::Out(kMask16, uint8_t((channel - 4) | kMaskBit));
  }
}
