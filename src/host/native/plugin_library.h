#pragma once
// The host's own libraries that are opened only when needed (the window, the recorder) are
// looked for by absolute path alone: beside the running program, or where an installation
// puts them (<program dir>/../lib/zephor/). A bare name would let the dynamic loader search
// LD_LIBRARY_PATH, whose empty element is the current directory, for a file that runs with
// the program's rights.
#include <string>

namespace host {

// The address of `entry` in the library `file_name` (a name such as "zephor-window.so"),
// opened the first time it is asked for; nullptr with `error` set (a whole sentence) when
// the library is not in either place, will not load or lacks the entry.
void* FindPluginEntry(const std::string& file_name, const char* entry, std::string& error);

}  // namespace host
