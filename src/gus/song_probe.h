#pragma once
// demo-gus's music as an onlooker reads it: the engine's decoder reports the song's position,
// formats the pattern cells around it and measures each channel's level.
#include "base/program_probe.h"

void DescribeEngineSong(SongProbe& song);
