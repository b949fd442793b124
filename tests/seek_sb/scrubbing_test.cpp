// demo-sb scrubbed: its own player and Sound Blaster driver run again from power-on.
#include "editions/sb.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "support/scrubbing_suite.h"
