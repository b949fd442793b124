/*
 * Programs reach the channel registers through ReadPort and WritePort, which turn a port into a
 * controller and a register number for ReadRegister and WriteRegister; devices pull data through
 * Read, which advances the same registers. Before a register access shows or changes a channel's
 * progress, Sync lets the device catch up, so each such access must sync first and touch the state
 * afterwards. A channel that opens again is announced through the wake listener once its new state
 * is stored.
 */
#include "pc/dma.h"

#include <algorithm>
#include <cstring>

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
  // Example: page 0x03 and address 0x8000 give 0x20000 | 0x10000 = 0x30000. The page's lowest bit
  // has to be dropped because the shifted address already supplies bit 16.
  return uint32_t(page(channel) & 0xFE) << 16 | uint32_t(ch.address) << 1;
}

bool Dma::Masked(int channel) const { return channel_[channel].masked; }

uint8_t Dma::ReadMemory(uint32_t physical) const {
  // The page registers reach 16 MiB; above the machine's megabyte no memory answers.
  return physical < Memory::kSize ? memory_.Read8(physical) : 0xFF;
}

void Dma::CopyOut(uint32_t physical, uint8_t* dest, size_t n, bool down) const {
  // A block copy is possible only for ascending bytes that all lie inside memory; otherwise each
  // byte is checked on its own, so a run crossing the end of memory is part data, part 0xFF.
  if (!down && physical + n <= Memory::kSize) {
    std::memcpy(dest, memory_.At(physical), n);
    return;
  }
  for (size_t i = 0; i < n; ++i) dest[i] = ReadMemory(down ? physical - uint32_t(i) : physical + uint32_t(i));
}

size_t Dma::Read(int channel, uint8_t* dest, size_t units) {
  if (channel < 0 || channel >= kChannels || channel == 4) return 0;
  Channel& ch = channel_[channel];
  Controller& ctl = controller_[channel / 4];
  if (ctl.command & kCommandDisable) return 0;
  if ((ch.mode & kModeTransferMask) != kModeRead) return 0;
  const bool words = channel >= 4;
  const bool down = ch.mode & kModeDecrement;
  size_t done = 0;
  while (done < units && !ch.masked) {
    // One run of consecutive addresses: it ends at the terminal count or where the address
    // register wraps.
    size_t run = std::min(units - done, size_t(ch.count) + 1);
    // Example: address 0xFFF0, count 0x1F and 100 units wanted. The count allows 32 units but the
    // wrap allows 16, so the first run is 16; the second starts at address 0 with count 0x0F and
    // ends at terminal count.
    run = std::min(run, down ? size_t(ch.address) + 1 : 0x10000 - size_t(ch.address));
    const uint32_t at = PhysicalAddress(channel);
    if (!words) {
      CopyOut(at, dest, run, down);
    } else if (!down) {
      CopyOut(at, dest, 2 * run, false);
    } else {
      // Only the order of the words descends; inside a word the low byte still comes first. One
      // downward byte copy would swap the halves of every sample.
      for (size_t i = 0; i < run; ++i) CopyOut(at - 2 * uint32_t(i), dest + 2 * i, 2, false);
    }
    dest += words ? 2 * run : run;
    ch.address = uint16_t(down ? ch.address - run : ch.address + run);
    done += run;
    // Terminal count: the count rolls over from 0.
    const bool terminal = run == size_t(ch.count) + 1;
    // The terminal test above needs the old count. Count 3 means four units, and after a run of
    // four the register holds 0xFFFF.
    ch.count = uint16_t(ch.count - run);
    if (terminal) {
      ctl.status |= uint8_t(1u << (channel & 3));
      // A reloaded channel stays unmasked, so the loop carries on and one call can go round the
      // buffer several times. Masking ends the loop through its condition.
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

// The bit is only for the status register; Read does not consult it.
void Dma::SetRequest(int channel, bool requesting) {
  uint8_t bit = uint8_t(1u << (channel & 3));
  uint8_t& requests = controller_[channel / 4].requests;
  requests = requesting ? uint8_t(requests | bit) : uint8_t(requests & ~bit);
}

void Dma::Sync(int channel) {
  // The listener may itself cause a register access; the flag keeps that from calling it again
  // recursively.
  if (!sync_listener_ || syncing_) return;
  syncing_ = true;
  sync_listener_(channel);
  syncing_ = false;
}

void Dma::SyncController(int c) {
  for (int i = 0; i < 4; ++i) Sync(c * 4 + i);
}

void Dma::SetMask(int channel, bool masked) {
  // The device takes its past units under the old mask; changing the mask first would lose them or
  // hand out too many.
  Sync(channel);
  Channel& ch = channel_[channel];
  bool was = ch.masked;
  ch.masked = masked;
  if (was && !masked && wake_listener_) wake_listener_(channel);
}

uint8_t Dma::ReadRegister(int c, int r) {
  Controller& ctl = controller_[c];
  if (r < 8) {
    Sync(c * 4 + r / 2);
    Channel& ch = channel_[c * 4 + r / 2];
    uint16_t value = r % 2 == 0 ? ch.address : ch.count;
    // All four channels of a controller share this flip-flop, and reads toggle it as writes do. A
    // single stray access therefore swaps low and high bytes for whichever channel comes next.
    bool high = ctl.high_byte;
    ctl.high_byte = !ctl.high_byte;
    return uint8_t(high ? value >> 8 : value);
  }
  switch (r) {
    case kStatusCommand: {
      SyncController(c);
      uint8_t status = uint8_t(ctl.status | ctl.requests << 4);
      // Reading clears the terminal count bits but not the request bits, which follow the devices'
      // lines. The sync comes first so that a count ending by now is reported in this read.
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
    Sync(c * 4 + r / 2);
    Channel& ch = channel_[c * 4 + r / 2];
    uint16_t& base = r % 2 == 0 ? ch.base_address : ch.base_count;
    // Each byte takes effect at once: with base 0xFFFF, writing 0x34 and then 0x12 gives 0xFF34
    // and then 0x1234.
    base = ctl.high_byte ? uint16_t((base & 0x00FF) | value << 8) : uint16_t((base & 0xFF00) | value);
    ctl.high_byte = !ctl.high_byte;
    // A write loads the base and the current register together.
    (r % 2 == 0 ? ch.address : ch.count) = base;
    return;
  }
  switch (r) {
    case kStatusCommand:
      SyncController(c);
      ctl.command = value;
      return;
    case kSingleMask:
      SetMask(c * 4 + (value & 3), value & 0x04);
      return;
    case kMode: {
      const int channel = c * 4 + (value & 3);
      Sync(channel);
      Channel& ch = channel_[channel];
      const bool was_read = (ch.mode & kModeTransferMask) == kModeRead;
      ch.mode = value;
      // A program may unmask the channel before setting its mode, and a device that got nothing
      // then has to be woken here. Rewriting a read mode wakes nobody.
      if (!was_read && (value & kModeTransferMask) == kModeRead && !ch.masked && wake_listener_)
        wake_listener_(channel);
      return;
    }
    case kClearFlipFlop:
      ctl.high_byte = false;
      return;
    case kMasterClear:
      SyncController(c);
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
  // The word controller's registers are two ports apart: 0xD4 becomes (0xD4 - 0xC0) / 2 = 10, the
  // single mask register.
  if (port >= 0xC0 && port <= 0xDF && port % 2 == 0) return ReadRegister(1, (port - 0xC0) / 2);
  return 0xFF;
}

void Dma::WritePort(uint16_t port, uint8_t value) {
  if (port <= 0x0F) {
    WriteRegister(0, port, value);
  } else if (port >= 0x80 && port <= 0x8F) {
    // A new page moves the channel's physical address at once, so units already played must be
    // fetched from the old page first.
    for (int channel = 0; channel < kChannels; ++channel)
      if (kPageOffset[channel] == port - 0x80) Sync(channel);
    page_[port - 0x80] = value;
  } else if (port >= 0xC0 && port <= 0xDF && port % 2 == 0) {
    WriteRegister(1, (port - 0xC0) / 2, value);
  }
}

}  // namespace pc
