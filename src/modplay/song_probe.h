#pragma once
// demo-sb's music as an onlooker reads it: the sequencer's position, the pattern cells around
// it and how loud each channel sounds. Reads the player's state, never changes it.
#include "base/program_probe.h"

// Fills `song` from the module the player plays; not playing when none is.
void DescribeSong(SongProbe& song);
