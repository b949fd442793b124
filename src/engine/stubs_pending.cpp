/*
 * Gives the volume call a body that ignores its argument and reports 0.
 */
#include "engine/engine.h"
uint8_t EngineMusicVolume(uint8_t) { return 0; }
