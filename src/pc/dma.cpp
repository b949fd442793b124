#include "pc/dma.h"

#include "pc/memory.h"

namespace pc {

Dma::Dma(Memory& memory) : memory_(memory) {}

uint8_t Dma::ReadPort(uint16_t) { return 0xFF; }
void Dma::WritePort(uint16_t, uint8_t) {}

}  // namespace pc
