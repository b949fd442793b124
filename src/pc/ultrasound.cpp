#include "pc/ultrasound.h"

namespace pc {

UltraSound::UltraSound(PortBus& ports, const UltraSoundConfig& config) : config_(config) {
  // A base so high that the card's ports would run past the top of I/O space decodes nothing.
  if (!config_.present || uint32_t(config_.base) + kDramData > 0xFFFF) return;
  dram_.assign(kDramBytes, 0);
  ports.Map(config_.base + kVoiceSelect, config_.base + kDramData, this);
  mapped_ = true;
}

uint32_t UltraSound::DramAddress() const {
  // 8-bit registers hold their value in the high byte: drivers write them through base+0x105.
  return (uint32_t(registers_[kDramAddressHigh] >> 8 & 0x0F) << 16 | registers_[kDramAddressLow]) %
         kDramBytes;
}

uint8_t UltraSound::ReadPort(uint16_t port) {
  switch (port - config_.base) {
    case kVoiceSelect:
      return voice_;
    case kRegisterSelect:
      return selected_;
    case kDataLow:
      return uint8_t(registers_[selected_]);
    case kDataHigh:
      return uint8_t(registers_[selected_] >> 8);
    case kDramData:
      return dram_[DramAddress()];
    default:
      return 0xFF;
  }
}

void UltraSound::WritePort(uint16_t port, uint8_t value) {
  switch (port - config_.base) {
    case kVoiceSelect:
      voice_ = value & 0x1F;
      break;
    case kRegisterSelect:
      selected_ = value;
      break;
    case kDataLow:
      registers_[selected_] = uint16_t((registers_[selected_] & 0xFF00) | value);
      break;
    case kDataHigh:
      registers_[selected_] = uint16_t((registers_[selected_] & 0x00FF) | value << 8);
      break;
    case kDramData:
      dram_[DramAddress()] = value;
      break;
    default:
      break;
  }
}

}  // namespace pc
