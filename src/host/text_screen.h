#pragma once
#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace host {

// The rows of the text screen above the cursor, as the user's terminal shows them: code
// page 437 as UTF-8 (`utf8`) or as its nearest plain ASCII, with ANSI colours when `colour`
// is set, each row cut at `columns` when that is narrower than the screen (0: whole rows).
std::string RenderTextScreen(pc::Machine& machine, bool colour, int columns = 0, bool utf8 = true);
std::string Cp437ToUtf8(uint8_t c);
char Cp437ToAscii(uint8_t c);

}  // namespace host
