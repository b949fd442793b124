#include "pc/dma.h"

#include "pc/memory.h"

namespace pc {

namespace {

// Page register port (offset from 0x80) of each channel.
constexpr uint8_t kPageOffset[Dma::kChannels] = {0x07, 0x03, 0x01, 0x02, 0x0F, 0x0B, 0x09, 0x0A};

// Registers in the order of the byte controller's ports 0x08..0x0F.
enum Register {
  kStatusCommand = 8,
  kRequest = 9,
  kSingleMask = 10,
  kMode = 11,
  kClearFlipFlop = 12,
  kMasterClear = 13,  // a read gives the temporary register
  kClearMasks = 14,
  kAllMasks = 15,
};

}  // namespace

Dma::Dma(Memory& memory) : memory_(memory) {}

uint8_t Dma::page(int channel) const { return page_[kPageOffset[channel]]; }

uint32_t Dma::PhysicalAddress(int channel) const {
  const Channel& ch = channel_[channel];
  if (channel < 4) return uint32_t(page(channel)) << 16 | ch.address;
  return uint32_t(page(channel) & 0xFE) << 16 | uint32_t(ch.address) << 1;
}

bool Dma::Masked(int channel) const { return channel_[channel].masked; }

uint8_t Dma::ReadMemory(uint32_t physical) const {
  // The page registers reach 16 MiB; above the machine's megabyte no memory answers.
  return physical < Memory::kSize ? memory_.Read8(physical) : 0xFF;
}

size_t Dma::Read(int channel, uint8_t* dest, size_t units) {
  if (channel < 0 || channel >= kChannels || channel == 4) return 0;
  Channel& ch = channel_[channel];
  Controller& ctl = controller_[channel / 4];
  if (ctl.command & kCommandDisable) return 0;
  const bool words = channel >= 4;
  size_t done = 0;
  while (done < units && !ch.masked) {
    uint32_t at = PhysicalAddress(channel);
    *dest++ = ReadMemory(at);
    if (words) *dest++ = ReadMemory(at + 1);
    ch.address = uint16_t(ch.mode & kModeDecrement ? ch.address - 1 : ch.address + 1);
    ++done;
    // Terminal count: the count rolls over from 0.
    if (ch.count-- == 0) {
      ctl.status |= uint8_t(1u << (channel & 3));
      if (ch.mode & kModeAutoInit) {
        ch.address = ch.base_address;
        ch.count = ch.base_count;
      } else {
        ch.masked = true;
      }
    }
  }
  return done;
}

void Dma::SetMask(int channel, bool masked) {
  Channel& ch = channel_[channel];
  bool was = ch.masked;
  ch.masked = masked;
  if (was && !masked && unmask_listener_) unmask_listener_(channel);
}

uint8_t Dma::ReadRegister(int c, int r) {
  Controller& ctl = controller_[c];
  if (r < 8) {
    Channel& ch = channel_[c * 4 + r / 2];
    uint16_t value = r % 2 == 0 ? ch.address : ch.count;
    bool high = ctl.high_byte;
    ctl.high_byte = !ctl.high_byte;
    return uint8_t(high ? value >> 8 : value);
  }
  switch (r) {
    case kStatusCommand: {
      uint8_t status = ctl.status;
      ctl.status = 0;
      return status;
    }
    case kAllMasks: {
      uint8_t masks = 0xF0;
      for (int i = 0; i < 4; ++i)
        if (channel_[c * 4 + i].masked) masks |= uint8_t(1u << i);
      return masks;
    }
    default:
      return 0xFF;  // write-only registers
  }
}

void Dma::WriteRegister(int c, int r, uint8_t value) {
  Controller& ctl = controller_[c];
  if (r < 8) {
    Channel& ch = channel_[c * 4 + r / 2];
    uint16_t& base = r % 2 == 0 ? ch.base_address : ch.base_count;
    base = ctl.high_byte ? uint16_t((base & 0x00FF) | value << 8) : uint16_t((base & 0xFF00) | value);
    ctl.high_byte = !ctl.high_byte;
    // A write loads the base and the current register together.
    (r % 2 == 0 ? ch.address : ch.count) = base;
    return;
  }
  switch (r) {
    case kStatusCommand:
      ctl.command = value;
      return;
    case kSingleMask:
      SetMask(c * 4 + (value & 3), value & 0x04);
      return;
    case kMode:
      channel_[c * 4 + (value & 3)].mode = value;
      return;
    case kClearFlipFlop:
      ctl.high_byte = false;
      return;
    case kMasterClear:
      ctl.high_byte = false;
      ctl.status = 0;
      ctl.command = 0;
      for (int i = 0; i < 4; ++i) SetMask(c * 4 + i, true);
      return;
    case kClearMasks:
      for (int i = 0; i < 4; ++i) SetMask(c * 4 + i, false);
      return;
    case kAllMasks:
      for (int i = 0; i < 4; ++i) SetMask(c * 4 + i, value & (1u << i));
      return;
    default:
      return;  // software requests are not modelled: every device here asks by itself
  }
}

uint8_t Dma::ReadPort(uint16_t port) {
  if (port <= 0x0F) return ReadRegister(0, port);
  if (port >= 0x80 && port <= 0x8F) return page_[port - 0x80];
  if (port >= 0xC0 && port <= 0xDF && port % 2 == 0) return ReadRegister(1, (port - 0xC0) / 2);
  return 0xFF;
}

void Dma::WritePort(uint16_t port, uint8_t value) {
  if (port <= 0x0F) {
    WriteRegister(0, port, value);
  } else if (port >= 0x80 && port <= 0x8F) {
    page_[port - 0x80] = value;
  } else if (port >= 0xC0 && port <= 0xDF && port % 2 == 0) {
    WriteRegister(1, (port - 0xC0) / 2, value);
  }
}

}  // namespace pc
