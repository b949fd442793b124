#include "engine/card_probe.h"

#include "pc/engine_api.h"

namespace engine {

namespace {

namespace gf1 = pc::engine_api::gf1;

void SelectRegister(uint16_t base, uint8_t reg) { pc::Out(uint16_t(base + gf1::kRegisterSelect), reg); }
void WriteByteRegister(uint16_t base, uint8_t reg, uint8_t value) {
  SelectRegister(base, reg);
  pc::Out(uint16_t(base + gf1::kDataHigh), value);
}
void WriteWordRegister(uint16_t base, uint8_t reg, uint16_t value) {
  SelectRegister(base, reg);
  pc::Out(uint16_t(base + gf1::kDataLow), uint8_t(value));
  pc::Out(uint16_t(base + gf1::kDataHigh), uint8_t(value >> 8));
}
void SetDramAddress(uint16_t base, uint32_t address) {
  WriteWordRegister(base, gf1::kDramAddressLow, uint16_t(address));
  WriteByteRegister(base, gf1::kDramAddressHigh, uint8_t(address >> 16 & 0x0F));
}

}  // namespace

void CardReset(uint16_t base) { WriteByteRegister(base, gf1::kReset, 0x00); }

void CardRun(uint16_t base) {
  // The GF1 needs a few microseconds in reset; reading a port is one bus cycle each.
  for (int i = 0; i < 8; ++i) pc::In(uint16_t(base + gf1::kRegisterSelect));
  WriteByteRegister(base, gf1::kReset, 0x01);
}

void CardPoke(uint16_t base, uint32_t address, uint8_t value) {
  SetDramAddress(base, address);
  pc::Out(uint16_t(base + gf1::kDramData), value);
}

uint8_t CardPeek(uint16_t base, uint32_t address) {
  SetDramAddress(base, address);
  return pc::In(uint16_t(base + gf1::kDramData));
}

bool CardAnswersAt(uint16_t base) {
  if (uint32_t(base) + gf1::kDramData > 0xFFFF) return false;
  CardReset(base);
  CardRun(base);
  // Two different bytes, so that a bus that echoes the last write cannot pass.
  CardPoke(base, 0, 0xAA);
  CardPoke(base, 1, 0x55);
  return CardPeek(base, 0) == 0xAA && CardPeek(base, 1) == 0x55;
}

}  // namespace engine
