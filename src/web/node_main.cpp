// demo-sb's WebAssembly build under Node: the show headless on the virtual clock, its data
// files read from the current directory, the end screen on standard output. It runs the same
// program and host core as the page, and shows how fast the wasm build is against the native one.
#include <iostream>
#include <string>
#include <vector>

#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

int main(int argc, char** argv) {
  host::Options options;
  try {
    options = host::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const host::OptionError& e) {
    std::cerr << "demo-sb: " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << host::OptionsHelp("demo-sb");
    return 0;
  }
  host::Environment env;
  env.program = "demo-sb";
  env.directory = options.data.empty() ? "." : options.data;
  env.host_time_of_day = host::LocalTimeOfDay();
  return host::RunSession(options, env, ProgramEdition());
}
