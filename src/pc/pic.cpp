/*
 * Decides which device request may interrupt the CPU, and with which vector. Devices set request
 * bits; PendingVector weighs them against the masks and the lines in service without changing
 * anything, and Acknowledge moves the winner into service. It then blocks its own line and those
 * of lower priority until the program writes an end of interrupt through the command port.
 */
#include "pc/pic.h"

namespace pc {

Pic::Pic() {
  chip_[0].vector_base = 0x08;
  chip_[1].vector_base = 0x70;
  // As the BIOS leaves them: timer, keyboard and the cascade open, the rest masked.
  chip_[0].imr = 0xF8;
  // Bits 0 and 1 clear: IRQ 8 and 9 are open on the slave.
  chip_[1].imr = 0xFC;
}

void Pic::Raise(int irq) {
  if (irq < 8) {
    chip_[0].irr |= uint8_t(1u << irq);
  } else {
    chip_[1].irr |= uint8_t(1u << (irq - 8));
  }
}

void Pic::Lower(int irq) {
  if (irq < 8) {
    chip_[0].irr &= uint8_t(~(1u << irq));
  } else {
    chip_[1].irr &= uint8_t(~(1u << (irq - 8)));
  }
}

int Pic::HighestInService(const Chip& chip) {
  for (int i = 0; i < 8; ++i)
    if (chip.isr & (1u << i)) return i;
  // Eight means nothing is in service, so BestRequest scans all the lines.
  return 8;
}

int Pic::BestRequest(const Chip& chip) {
  int limit = HighestInService(chip);
  for (int i = 0; i < limit; ++i) {
    uint8_t bit = uint8_t(1u << i);
    // A masked request stays in irr and can still be taken once the program unmasks it.
    if ((chip.irr & bit) && !(chip.imr & bit)) return i;
  }
  return -1;
}

int Pic::PendingVector() const {
  if (!(chip_[0].irr | chip_[1].irr)) return -1;  // the common case at every interrupt point
  // The slave's output is a request on master IR2.
  int slave = BestRequest(chip_[1]);
  Chip master = chip_[0];
  if (slave >= 0) master.irr |= 0x04;
  int line = BestRequest(master);
  if (line < 0) return -1;
  if (line == 2 && slave >= 0) return chip_[1].vector_base + slave;
  if (line == 2 && !(chip_[0].irr & 0x04)) return -1;
  return chip_[0].vector_base + line;
}

int Pic::Acknowledge() {
  int vector = PendingVector();
  if (vector < 0) return -1;
  // The chip is told from the vector alone, which relies on the two vector ranges not overlapping.
  if (vector >= chip_[1].vector_base && vector < chip_[1].vector_base + 8) {
    int line = vector - chip_[1].vector_base;
    chip_[1].irr &= uint8_t(~(1u << line));
    chip_[1].isr |= uint8_t(1u << line);
    // A slave interrupt occupies both chips, so its handler must send an end of interrupt to each.
    chip_[0].isr |= 0x04;
    ++acknowledged_[size_t(8 + line)];
  } else {
    int line = vector - chip_[0].vector_base;
    chip_[0].irr &= uint8_t(~(1u << line));
    chip_[0].isr |= uint8_t(1u << line);
    ++acknowledged_[size_t(line)];
  }
  return vector;
}

uint8_t Pic::ReadPort(uint16_t port) {
  Chip& chip = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1) return chip.imr;
  return chip.read_isr ? chip.isr : chip.irr;
}

void Pic::WritePort(uint16_t port, uint8_t value) {
  Chip& chip = chip_[port >= 0xA0 ? 1 : 0];
  if (port & 1) {
    WriteData(chip, value);
  } else {
    WriteCommand(chip, value);
  }
}

void Pic::WriteCommand(Chip& chip, uint8_t value) {
  if (value & 0x10) {  // ICW1
    chip.init_step = 1;
    chip.expect_icw4 = value & 0x01;
    chip.imr = 0;
    chip.isr = 0;
    chip.irr = 0;
    chip.read_isr = false;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    // 0x0B selects the in-service register for later command port reads, 0x0A the request
    // register.
    if (value & 0x02) chip.read_isr = value & 0x01;
    return;
  }
  // OCW2: end of interrupt.
  uint8_t kind = value & 0xE0;
  if (kind == 0x20) {
    int line = HighestInService(chip);
    if (line < 8) chip.isr &= uint8_t(~(1u << line));
  } else if (kind == 0x60) {
    chip.isr &= uint8_t(~(1u << (value & 7)));
  }
}

void Pic::WriteData(Chip& chip, uint8_t value) {
  switch (chip.init_step) {
    case 1:
      // The low three bits are dropped because the line number fills them.
      chip.vector_base = value & 0xF8;
      chip.init_step = 2;
      return;
    case 2:
      // The cascade wiring is fixed here, so this byte is only counted; were it not, it would land
      // in the mask.
      chip.init_step = chip.expect_icw4 ? 3 : 0;
      return;
    case 3:
      chip.init_step = 0;
      return;
    default:
      chip.imr = value;
  }
}

}  // namespace pc
