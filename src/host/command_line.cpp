#include "host/command_line.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace host {

namespace {

std::string ProgramName(const CommandLine& line, int argc, const char* const* argv) {
  if (line.program) return line.program;
  std::string name = argc > 0 && argv[0] ? argv[0] : "demo";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  return name;
}

}  // namespace

int RunCommandLine(const CommandLine& line, int argc, const char* const* argv, RunFunction run,
                   std::ostream& out, std::ostream& err) {
  std::string program = line.program ? line.program : "demo";
  try {
    program = ProgramName(line, argc, argv);
    Options options;
    try {
      options = ParseOptions(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
      if (line.check) line.check(options);
    } catch (const OptionError& e) {
      err << program << ": " << e.what() << "\n";
      return 2;
    }
    if (options.help) {
      out << OptionsHelp(program, line.writes_files);
      return 0;
    }
    if (options.version) {
      out << VersionText(program);
      return 0;
    }
    return run(program, options);
  } catch (const std::exception& e) {
    // What the session could not run through (a machine it could not build, memory it could
    // not get) is said as such, not left to end the process without a word.
    err << program << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace host
