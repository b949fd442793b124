#pragma once
// The entry every program's main() goes through, whatever host it is built for: the host's
// options read from the command line, --help and --version answered, and every refusal or
// failure told as one line that begins with the program's name.
#include <iosfwd>
#include <string>
#include <vector>

#include "host/options.h"

namespace host {

struct CommandLine {
  // The name the help shows and messages begin with; none: the base name of argv[0].
  const char* program = nullptr;
  bool writes_files = true;  // the help lists the capture options
  // The host's own checks of the options (a directory that must exist); throw OptionError.
  void (*check)(const Options& options) = nullptr;
};

// The run of a program called `program` with `options`: the process's exit code.
using RunFunction = int (*)(const std::string& program, const Options& options);

// Reads main()'s arguments and returns the process's exit code: 0 after --help or --version
// (printed to `out`), 2 after a refused command line, else what `run` returns. Whatever is
// thrown on the way (by `run` too) is told on `err` and ends the run with 1, so main() itself
// has nothing left that throws.
int RunCommandLine(const CommandLine& line, int argc, const char* const* argv, RunFunction run,
                   std::ostream& out, std::ostream& err);

}  // namespace host
