/*
 * Declares a card as a port device that holds references to its clock, interrupt controller, DMA
 * and audio output, so those must outlive it, while the configuration is copied.
 */
#pragma once
#include <cstdint>

#include "pc/clock.h"
#include "pc/port_bus.h"

namespace pc {

// The class holds these by reference, so their names are enough here.
class AudioOut;
class Dma;
class Pic;

struct SoundBlasterConfig {
  enum class Model { None, Sb1, Sb2, SbPro1, SbPro2, Sb16 };
  Model model = Model::Sb16;
  uint16_t base = 0x220;
  uint8_t irq = 7;
  uint8_t dma8 = 1;
  uint8_t dma16 = 5;
  // 0.0 = the model's own DSP version.
  uint8_t dsp_major = 0, dsp_minor = 0;
};

// A Sound Blaster family card.
class SoundBlaster : public PortDevice {
 public:
  SoundBlaster(Clock& clock, PortBus& ports, Pic& pic, Dma& dma, AudioOut& audio,
               const SoundBlasterConfig& config);

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

 private:
  Clock& clock_;
  Pic& pic_;
  Dma& dma_;
  AudioOut& audio_;
  SoundBlasterConfig config_;
};

}  // namespace pc
