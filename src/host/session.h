#pragma once
#include <string>
#include <vector>

struct Edition;

namespace host {
// Runs one of the programs on a fresh machine with the host's options; returns the exit code.
int Run(const std::vector<std::string>& args, const std::string& program, const Edition& edition);
}  // namespace host
