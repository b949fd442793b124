#pragma once
#include <array>
#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

// The 8259A pair of an AT: master at 0x20/0x21 (IRQ 0..7, vector base 0x08), slave at
// 0xA0/0xA1 (IRQ 8..15, vector base 0x70) cascaded on master IR2. Edge-triggered, fixed
// priority, one pending request per line.
class Pic : public PortDevice {
 public:
  static constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
  static constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
  static constexpr uint8_t kNonSpecificEoi = 0x20;

  Pic();
  void Raise(int irq);  // an edge on the line
  void Lower(int irq);  // the device dropped its line before acknowledge: the request is lost

  // Whether any line is requested (masked or not): without one there is nothing to take.
  bool HasRequest() const { return (chip_[0].irr | chip_[1].irr) != 0; }
  // The vector the CPU would be given now, or -1 when no request may interrupt.
  int PendingVector() const;
  // The CPU's interrupt acknowledge: moves the request into service and returns its vector.
  int Acknowledge();

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  uint8_t master_mask() const { return chip_[0].imr; }
  uint8_t slave_mask() const { return chip_[1].imr; }
  uint8_t master_in_service() const { return chip_[0].isr; }
  uint8_t slave_in_service() const { return chip_[1].isr; }
  // Requests the CPU has taken so far, by line 0..15.
  const std::array<uint64_t, 16>& acknowledged() const { return acknowledged_; }

 private:
  struct Chip {
    uint8_t irr = 0, isr = 0, imr = 0, vector_base = 0;
    bool read_isr = false;
    int init_step = 0;  // ICW2..ICW4 expected after ICW1
    bool expect_icw4 = false;
  };
  // Highest-priority line of `chip` that is requested, unmasked and above everything in service.
  static int BestRequest(const Chip& chip);
  static int HighestInService(const Chip& chip);
  void WriteCommand(Chip& chip, uint8_t value);
  void WriteData(Chip& chip, uint8_t value);

  Chip chip_[2];
  std::array<uint64_t, 16> acknowledged_{};
};

}  // namespace pc
