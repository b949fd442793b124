// demo-gus: the engine from power-on to the moment.
#include "editions/gus.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "seek/seek_bench.h"
