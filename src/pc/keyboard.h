#pragma once
#include <cstdint>
#include <deque>
#include <functional>

#include "pc/clock.h"
#include "pc/port_bus.h"

namespace pc {

// The 8042 keyboard controller with a keyboard sending scan code set 1: a byte arrives in
// the output buffer, raises IRQ 1, and stays readable at port 0x60 until the next one, which
// the keyboard sends a little later. Port 0x61 is the AT's system control port.
class Keyboard : public PortDevice {
 public:
  static constexpr uint16_t kData = 0x60, kSystemControl = 0x61, kStatus = 0x64;
  static constexpr uint8_t kEsc = 0x01, kBreakBit = 0x80;
  static constexpr Nanoseconds kByteSpacing = 300 * kMicrosecond;

  Keyboard(Clock& clock, std::function<void()> irq1);

  // Bytes the keyboard sends (a make or break code, with any 0xE0 prefix).
  void Send(std::initializer_list<uint8_t> bytes);
  void Send(uint8_t byte) { Send({byte}); }

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  uint8_t system_control() const { return port61_; }

 private:
  void Deliver();

  Clock& clock_;
  std::function<void()> irq1_;
  std::deque<uint8_t> queue_;
  uint8_t output_ = 0;
  bool output_full_ = false;
  bool delivery_scheduled_ = false;
  uint8_t port61_ = 0;
  bool refresh_toggle_ = false;
};

}  // namespace pc
