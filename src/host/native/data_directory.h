#pragma once
#include <string>

namespace host {

// The DOS current directory of a run: `chosen` (--data) when given; else the current
// directory when it holds any of the show's files; else the data directory the build made
// beside the binaries (bin/../data); else the installed one (bin/../share/zephor); else the
// current directory, where the program's own message will tell what is missing. Always an
// absolute path, for the messages.
std::string DataDirectory(const std::string& chosen, const std::string& executable);

// Whether a file of this name in the data directory is one the programs read (in any case).
bool IsShowFileName(std::string name);

}  // namespace host
