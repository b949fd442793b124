#pragma once
#include <string>
#include <vector>

#include "host/options.h"

namespace host {

// Before anything is opened: the message that refuses a run whose captures would destroy a
// file (two captures onto one file; a capture onto the file standard output or standard
// error writes to, onto a file the show reads in `data_directory`, or into one of the
// `installation` folders), or empty when each capture has a file of its own. Files are
// compared by what they are (device and inode, links followed), not by how they are named.
std::string CaptureClash(const Options& options, const std::string& data_directory,
                         const std::vector<std::string>& installation);

// The folders of the installation the running `executable` belongs to: its own folder (the
// programs, and the modules in a build) and ../lib/zephor (the installed modules).
std::vector<std::string> InstallationFolders(const std::string& executable);

// Whether writing `a` and writing `b` would write one file (by the same comparison).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace host
