/*
 * Gives the four music entry points empty bodies, so calling them does nothing.
 */
#include "gus/gus_audio.h"
void GusStartUp() {}
void GusSetStartVolume() {}
void GusStartMusic() {}
void GusStop() {}
