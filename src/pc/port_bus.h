#pragma once
#include <array>
#include <cstdint>

namespace pc {

// A device that answers on I/O ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t ReadPort(uint16_t port) = 0;
  virtual void WritePort(uint16_t port, uint8_t value) = 0;
};

// The ISA I/O space. A port nobody decodes reads as the floating bus does: 0xFF.
class PortBus {
 public:
  PortBus() { devices_.fill(nullptr); }
  void Map(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last; ++p) devices_[p] = device;
  }
  void Unmap(uint16_t first, uint16_t last) { Map(first, last, nullptr); }
  uint8_t Read(uint16_t port) { return devices_[port] ? devices_[port]->ReadPort(port) : 0xFF; }
  void Write(uint16_t port, uint8_t value) {
    if (devices_[port]) devices_[port]->WritePort(port, value);
  }

 private:
  std::array<PortDevice*, 65536> devices_;
};

}  // namespace pc
