// Placeholder bodies until the Sound Blaster driver lands.
#include "sb/sb_dsp.h"
#include "sb/sb_output.h"

SbSettings SbConfig;
bool SbDetect(uint8_t) { return false; }
