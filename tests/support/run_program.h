#pragma once
// Runs a built program as a separate process, headless, and collects what it printed.
#include <string>
#include <vector>

namespace test {

struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  double wall_seconds = 0;
};

// The whole content of a file, empty when it cannot be read.
std::string Slurp(const std::string& path);

// `program` is "demo-sb" or "demo-gus"; it runs in `directory` (the generated data by default).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory = ZEPHOR_DATA_DIR);

}  // namespace test
