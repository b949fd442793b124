// An edition's WebAssembly build under Node: the show headless on the virtual clock, its data
// files read from the current directory, the end screen on standard output. It runs the same
// program and host core as the page, and shows how fast the wasm build is against the native one.
// It writes no files: the capture options are refused, and its help leaves them out.
#include <iostream>
#include <string>
#include <vector>

#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

int main(int argc, char** argv) {
  const std::string program = ZEPHOR_PROGRAM;
  host::Options options;
  try {
    options = host::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const host::OptionError& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << host::OptionsHelp(program, false);
    return 0;
  }
  if (options.version) {
    std::cout << host::VersionText(program);
    return 0;
  }
  host::Environment env;
  env.program = program;
  env.directory = options.data.empty() ? "." : options.data;
  env.host_time_of_day = host::LocalTimeOfDay();
  return host::RunSession(options, env, ProgramEdition());
}
