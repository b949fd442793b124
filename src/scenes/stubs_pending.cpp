// Placeholder scene bodies until the scenes land; replaced file by file.
#include "scenes/greetings.h"
#include "scenes/picture_show.h"
#include "scenes/ring_tunnel.h"
#include "scenes/starfield.h"
#include "shell/edition.h"

Star Stars[StarTotal + 1];
uint16_t StarIndex;
int16_t SpawnCentreX, SpawnCentreY, SpawnDepth;
uint8_t StarSpeed;
int16_t RingTable[RingTableSize];
// The table is cut into three views laid end to end: RingSineSize entries, then DriftSize entries
// for DriftY, then the rest for DriftX. An index past one view lands in the next.
int16_t* const RingSine = RingTable;
int16_t* const DriftY = RingTable + RingSineSize;
int16_t* const DriftX = RingTable + RingSineSize + DriftSize;

void ResetStar() {}
void PrecomputeTables() {}
void PictureShow() {}
void Starfield() {}
void RingTunnel() {}
void Greetings() { ThisEdition->closing_fade(); }
