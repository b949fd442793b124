#pragma once
#include <cstdint>
#include <functional>

#include "pc/clock.h"
#include "pc/port_bus.h"

namespace pc {

// Channel 0 of the 8253/8254 interval timer, the one wired to IRQ 0. Its input clock is
// 1.193182 MHz; in mode 3 every period ends with a rising edge on IRQ 0. A new count takes
// effect when the running period ends.
class Pit : public PortDevice {
 public:
  static constexpr uint32_t kInputHz = 1193182;
  static constexpr uint16_t kChannel0 = 0x40, kControl = 0x43;
  // A count of 0 counts 65536 input cycles: the longest period, the BIOS's 18.2 Hz tick.
  static constexpr uint32_t kBiosDivisor = 65536;

  Pit(Clock& clock, std::function<void()> irq0);
  void Start();  // the BIOS's programming at power-on: count 0 (65536), 18.2 Hz

  uint32_t divisor() const { return divisor_; }  // 1..kBiosDivisor
  uint64_t periods_elapsed() const { return periods_; }

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

 private:
  void ScheduleNext();
  void OnPeriodEnd();
  uint16_t CurrentCount() const;

  Clock& clock_;
  std::function<void()> irq0_;
  uint32_t divisor_ = kBiosDivisor;
  uint32_t pending_divisor_ = 0;  // written but not yet in force
  Nanoseconds period_start_ = 0;
  Clock::EventId event_ = 0;
  uint64_t periods_ = 0;
  int access_ = 3;           // 1 low only, 2 high only, 3 low then high
  bool write_high_ = false;  // low/high flip for access mode 3
  bool read_high_ = false;
  uint16_t new_count_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
};

}  // namespace pc
