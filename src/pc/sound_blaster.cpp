/*
 * A card that does nothing on its ports: reads return 0xFF, as an unmapped port does, and writes
 * are dropped.
 */
#include "pc/sound_blaster.h"

namespace pc {

SoundBlaster::SoundBlaster(Clock& clock, PortBus&, Pic& pic, Dma& dma, AudioOut& audio,
                           const SoundBlasterConfig& config)
    : clock_(clock), pic_(pic), dma_(dma), audio_(audio), config_(config) {}

uint8_t SoundBlaster::ReadPort(uint16_t) { return 0xFF; }
void SoundBlaster::WritePort(uint16_t, uint8_t) {}

}  // namespace pc
