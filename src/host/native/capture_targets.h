#pragma once
#include <string>

#include "host/options.h"

namespace host {

// Before anything is opened: the message that refuses a run whose captures would destroy a
// file (two captures onto one file, or a capture onto a file the show reads in
// `data_directory`), or empty when each capture has a file of its own. Files are compared
// by what they are (device and inode, links followed), not by how they are named.
std::string CaptureClash(const Options& options, const std::string& data_directory);

// Whether writing `a` and writing `b` would write one file (by the same comparison).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace host
