#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace pc {

// A device that answers on I/O ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t ReadPort(uint16_t port) = 0;
  virtual void WritePort(uint16_t port, uint8_t value) = 0;

  // Reads and writes on the device's ports so far, as a bus analyser counts them.
  uint64_t port_accesses() const { return port_accesses_; }

 private:
  friend class PortBus;
  uint64_t port_accesses_ = 0;
};

// The ISA I/O space. A port nobody decodes reads as the floating bus does: 0xFF.
class PortBus {
 public:
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the table holds pointers, one per port
  PortBus() : devices_(static_cast<PortDevice**>(std::calloc(65536, sizeof(PortDevice*)))) {
    if (!devices_) throw std::bad_alloc();
  }
  void Map(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last; ++p) devices_.get()[p] = device;
  }
  void Unmap(uint16_t first, uint16_t last) { Map(first, last, nullptr); }
  uint8_t Read(uint16_t port) {
    PortDevice* d = devices_.get()[port];
    if (!d) return 0xFF;
    ++d->port_accesses_;
    return d->ReadPort(port);
  }
  // As Read and Write, with the device most accesses go to called directly, not through
  // its table of functions.
  template <class Device>
  uint8_t ReadWith(uint16_t port, Device& likely) {
    PortDevice* d = devices_.get()[port];
    if (!d) return 0xFF;
    ++d->port_accesses_;
    return d == &likely ? likely.Device::ReadPort(port) : d->ReadPort(port);
  }
  template <class Device>
  void WriteWith(uint16_t port, uint8_t value, Device& likely) {
    if (PortDevice* d = devices_.get()[port]) {
      ++d->port_accesses_;
      if (d == &likely) {
        likely.Device::WritePort(port, value);
      } else {
        d->WritePort(port, value);
      }
    }
  }
  void Write(uint16_t port, uint8_t value) {
    if (PortDevice* d = devices_.get()[port]) {
      ++d->port_accesses_;
      d->WritePort(port, value);
    }
  }

 private:
  struct Free {
    void operator()(PortDevice** p) const { std::free(p); }
  };
  // Null for a port nobody decodes; calloc leaves the untouched pages unmade.
  std::unique_ptr<PortDevice*, Free> devices_;
};

}  // namespace pc
