#pragma once
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

class Memory;

// The 8237 DMA controller pair of an AT with its page registers: channels 0..3 move bytes,
// channels 4..7 (4 is the cascade) move 16-bit words.
class Dma : public PortDevice {
 public:
  explicit Dma(Memory& memory);

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

 private:
  Memory& memory_;
};

}  // namespace pc
