#include "scenes/ring_tunnel.h"
int16_t RingTable[RingTableSize];
int16_t* const RingSine = RingTable;
int16_t* const DriftY = RingTable + RingSineSize;
int16_t* const DriftX = RingTable + RingSineSize + DriftSize;
void PrecomputeTables() {}
void RingTunnel() {}
