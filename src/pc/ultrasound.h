#pragma once
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

struct UltraSoundConfig {
  bool present = true;
  uint16_t base = 0x240;
  uint8_t irq = 5;
  uint8_t dma = 3;
};

// A Gravis UltraSound's presence on the bus, as a driver probes it.
class UltraSound : public PortDevice {
 public:
  UltraSound(PortBus& ports, const UltraSoundConfig& config);
  const UltraSoundConfig& config() const { return config_; }

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

 private:
  UltraSoundConfig config_;
};

}  // namespace pc
