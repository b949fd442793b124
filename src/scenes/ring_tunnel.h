#pragma once
// Scene 3: a tunnel of dotted rings drawn from precomputed tables.
#include <cstdint>

constexpr int RingSineSize = 450, DriftSize = 256;
constexpr int RingTableSize = RingSineSize + 2 * DriftSize;  // 962
// RingSine, DriftY and DriftX stored back to back; the scene reads across their seams.
extern int16_t RingTable[RingTableSize];
extern int16_t* const RingSine;
extern int16_t* const DriftY;
extern int16_t* const DriftX;

void PrecomputeTables();
void RingTunnel();
