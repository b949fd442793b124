// demo-sb: its player and Sound Blaster driver from power-on to the moment.
#include "editions/sb.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "seek/seek_bench.h"
