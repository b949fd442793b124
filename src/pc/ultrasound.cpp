#include "pc/ultrasound.h"

namespace pc {

UltraSound::UltraSound(PortBus&, const UltraSoundConfig& config) : config_(config) {}

uint8_t UltraSound::ReadPort(uint16_t) { return 0xFF; }
void UltraSound::WritePort(uint16_t, uint8_t) {}

}  // namespace pc
