#pragma once

#include <string>

#include "score.h"

namespace song {

// Renders one of the named instrument recipes (kick, snare, pad_min, ...).
// Output is deterministic: fixed noise seeds, no clocks.
SampleData synthesize(const std::string& recipe);

}  // namespace song
