#pragma once
// Runs a built program as the user's shell would, with what the host must cope with: a
// chosen environment, a signal after a while, closed standard descriptors.
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace test {

struct Launch {
  std::string directory = ZEPHOR_DATA_DIR;
  std::vector<std::string> unset_env;                    // e.g. DISPLAY
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  int signal = 0;                                        // sent after `signal_after` seconds
  double signal_after = 0;
  bool close_stdout = false;  // started with descriptor 1 closed (as `>&-`)
};

ProgramResult LaunchProgram(const std::string& program, const std::vector<std::string>& args, const Launch& how);

}  // namespace test
