#include "scenes/starfield.h"
Star Stars[StarTotal + 1];
uint16_t StarIndex;
int16_t SpawnCentreX, SpawnCentreY, SpawnDepth;
uint8_t StarSpeed;
void ResetStar() {}
void Starfield() {}
