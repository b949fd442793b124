// demo-gus scrubbed: the linked engine starts afresh with every machine.
#include "editions/gus.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "support/scrubbing_suite.h"
