#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/card_config.h"
#include "pc/port_bus.h"

namespace pc {

// A Gravis UltraSound as its driver finds it on the bus: the GF1's register file behind the
// select/data ports at base+0x103..0x105 and its on-board DRAM at base+0x107, so that the
// reset/peek/poke probe real drivers run succeeds exactly when a card is there. The card
// does not report its IRQ and DMA lines (on a real PC they come from the ULTRASND
// setting); config() stands for that setting.
class UltraSound : public PortDevice {
 public:
  static constexpr uint16_t kVoiceSelect = 0x102;  // offsets from the base port
  static constexpr uint16_t kRegisterSelect = 0x103;
  static constexpr uint16_t kDataLow = 0x104;
  static constexpr uint16_t kDataHigh = 0x105;
  static constexpr uint16_t kDramData = 0x107;
  static constexpr uint8_t kDramAddressLow = 0x43;   // A0..A15, 16-bit
  static constexpr uint8_t kDramAddressHigh = 0x44;  // A16..A19 in bits 0..3
  static constexpr uint8_t kReset = 0x4C;            // bit 0 = 0 holds the GF1 in reset
  static constexpr uint32_t kDramBytes = 1024 * 1024;

  UltraSound(PortBus& ports, const UltraSoundConfig& config);
  const UltraSoundConfig& config() const { return config_; }
  bool mapped() const { return mapped_; }

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  uint8_t dram(uint32_t address) const { return dram_[address % kDramBytes]; }

  // The host-side state of the software that drives this card; it lives and dies with the
  // machine, so a driver never outlives the PC it was loaded on.
  std::shared_ptr<void> driver_state;

 private:
  uint32_t DramAddress() const;

  UltraSoundConfig config_;
  bool mapped_ = false;
  uint8_t voice_ = 0;
  uint8_t selected_ = 0;
  std::array<uint16_t, 256> registers_{};
  std::vector<uint8_t> dram_;
};

}  // namespace pc
