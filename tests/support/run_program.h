#pragma once
// Runs a built program as a separate process, headless, and collects what it printed; as the
// user's shell would, with what the host must cope with: a chosen environment, a signal once
// the run has reached a state the test can see, closed standard descriptors, a limit on the
// size of the files it writes.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  double wall_seconds = 0;
  bool signalled = false;  // the signal was sent: its condition held while the program ran
  bool timed_out = false;  // still running at the deadline, and killed
};

struct Launch {
  std::string directory = ZEPHOR_DATA_DIR;
  std::vector<std::string> unset_env;                    // e.g. DISPLAY
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  int signal = 0;  // sent as soon as `signal_when` holds (asked every millisecond or so)
  std::function<bool(pid_t)> signal_when = [](pid_t) { return true; };
  bool close_stdout = false;     // started with descriptor 1 closed (as `>&-`)
  uint64_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored: writes past it fail
  std::string binary;            // another copy of the program to run (default: the build's)
  std::string stdout_file;       // standard output goes to this file (default: collected in `out`)
  double deadline_seconds = 0;   // killed with SIGKILL when still running this long; 0: none
};

// The whole content of a file, empty when it cannot be read.
std::string Slurp(const std::string& path);

// Whether the process runs `program` (it has been executed, not only forked) and catches
// `signal` with a handler of its own.
bool CatchesSignal(pid_t pid, const std::string& program, int signal);

// The seconds of 48 kHz stereo sound a WAV file's header claims (0 when it has none yet).
double WavSeconds(const std::string& path);

// `program` is "demo-sb" or "demo-gus".
ProgramResult LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                            const Launch& how);

// In `directory` (the generated data by default), nothing else changed.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& directory = ZEPHOR_DATA_DIR) {
  Launch how;
  how.directory = directory;
  return LaunchProgram(program, args, how);
}

}  // namespace test
