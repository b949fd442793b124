#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/port_bus.h"

namespace pc {

class Memory;

// The 8237 DMA controller pair of an AT with its page registers: channels 0..3 move bytes,
// channels 4..7 (4 is the cascade) move 16-bit words.
//
// Ports: the byte controller at 0x00..0x0F, the word controller at the even ports
// 0xC0..0xDE, the page registers at 0x80..0x8F. Address and count are 16-bit registers
// loaded a byte at a time through the controller's flip-flop; reads give the current values.
// A word channel's address register holds the physical address >> 1 and its page bit 0 is
// not wired, so a word transfer wraps inside 128 KiB; a byte transfer wraps inside its
// 64 KiB page. Neither ever carries into the page register.
class Dma : public PortDevice {
 public:
  static constexpr int kChannels = 8;
  // Mode register bits.
  static constexpr uint8_t kModeTransferMask = 0x0C;
  static constexpr uint8_t kModeRead = 0x08;  // memory -> device (playback)
  static constexpr uint8_t kModeAutoInit = 0x10;
  static constexpr uint8_t kModeDecrement = 0x20;
  // Command register bit 2 switches the whole controller off.
  static constexpr uint8_t kCommandDisable = 0x04;

  explicit Dma(Memory& memory);

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  // --- The device side of the bus: what a card's DMA requests get.
  // Moves up to `units` transfers (bytes on 0..3, words on 4..7, low byte first) from
  // memory into `dest`, advancing address and count. At terminal count an auto-initialising
  // channel reloads its base registers and goes on; any other channel masks itself and the
  // transfer stops there. Returns the units moved: fewer than asked when the channel is
  // masked, or becomes so, its controller is disabled, or its mode is not a read from memory
  // (a verify or write channel hands a playing device nothing).
  size_t Read(int channel, uint8_t* dest, size_t units);
  bool Masked(int channel) const;
  // Told whenever a channel may serve a waiting device again: it goes from masked to
  // unmasked, or its mode is set to a read from memory.
  void set_wake_listener(std::function<void(int channel)> f) { wake_listener_ = std::move(f); }
  // A device that takes its bytes in runs, later than it plays them, is told before any
  // register access that shows or changes a channel's progress (address, count, status,
  // masks, mode, page, command), so that it first takes what it has played by now: the
  // registers then read as if every byte had been taken at its moment.
  void set_sync_listener(std::function<void(int channel)> f) { sync_listener_ = std::move(f); }
  // The device's DMA request line of a channel, shown in the status register's high nibble.
  void SetRequest(int channel, bool requesting);

  // --- Register state, as a logic analyser would see it.
  uint16_t current_address(int channel) const { return channel_[channel].address; }
  uint16_t current_count(int channel) const { return channel_[channel].count; }
  uint16_t base_address(int channel) const { return channel_[channel].base_address; }
  uint16_t base_count(int channel) const { return channel_[channel].base_count; }
  uint8_t mode(int channel) const { return channel_[channel].mode; }
  uint8_t page(int channel) const;
  // The physical address the channel's next transfer touches.
  uint32_t PhysicalAddress(int channel) const;

 private:
  struct Channel {
    uint16_t base_address = 0, base_count = 0;
    uint16_t address = 0, count = 0;
    uint8_t mode = 0;
    bool masked = true;  // as after reset
  };
  struct Controller {
    bool high_byte = false;  // the flip-flop
    uint8_t status = 0;      // bits 0..3: terminal count reached
    uint8_t requests = 0;    // bits 0..3: the devices' request lines
    uint8_t command = 0;
  };

  // Register r (0..15) of controller c, as the byte controller numbers its ports.
  uint8_t ReadRegister(int c, int r);
  void WriteRegister(int c, int r, uint8_t value);
  void SetMask(int channel, bool masked);
  uint8_t ReadMemory(uint32_t physical) const;
  // Copies `n` bytes from `physical` on (downward when `down`), open bus above the memory.
  void CopyOut(uint32_t physical, uint8_t* dest, size_t n, bool down) const;
  void Sync(int channel);
  void SyncController(int c);

  Memory& memory_;
  std::array<Channel, kChannels> channel_;
  Controller controller_[2];
  std::array<uint8_t, 16> page_{};  // 0x80..0x8F; those without a channel are scratch bytes
  std::function<void(int)> wake_listener_;
  std::function<void(int)> sync_listener_;
  bool syncing_ = false;
};

}  // namespace pc
