#pragma once
// The GF1 seen through its ports: reset, run, and the DRAM peek/poke that tells whether a
// card answers at a base port.
#include <cstdint>

namespace engine {

void CardReset(uint16_t base);
void CardRun(uint16_t base);
void CardPoke(uint16_t base, uint32_t address, uint8_t value);
uint8_t CardPeek(uint16_t base, uint32_t address);
// Resets the card at `base`, lets it run and checks that card memory keeps what is written.
bool CardAnswersAt(uint16_t base);

}  // namespace engine
