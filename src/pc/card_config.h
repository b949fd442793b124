#pragma once
// The sound cards' settings, as a PC's jumpers and its BLASTER and ULTRASND variables give
// them: plain values, so the host's options and the x-ray can carry them without the cards.
#include <cstdint>

namespace pc {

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

struct UltraSoundConfig {
  bool present = true;
  uint16_t base = 0x240;
  uint8_t irq = 5;
  uint8_t dma = 3;
};

}  // namespace pc
