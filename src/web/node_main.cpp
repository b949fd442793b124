// An edition's WebAssembly build under Node: the show headless on the virtual clock, its data
// files read from the current directory, the end screen on standard output. It runs the same
// program and host core as the page, and shows how fast the wasm build is against the native one.
// It writes no files: the capture options are refused, and its help leaves them out.
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

int RunShow(const std::string& program, const host::Options& options) {
  host::Environment env;
  env.program = program;
  env.directory = options.data.empty() ? "." : options.data;
  env.host_time_of_day = host::LocalTimeOfDay();
  return host::RunSession(options, env, ProgramEdition());
}

}  // namespace

int main(int argc, char** argv) {
  return host::RunCommandLine({ZEPHOR_PROGRAM, false, nullptr}, argc, argv, RunShow, std::cout, std::cerr);
}
