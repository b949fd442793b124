// The entry of both programs: the native host around the core, for the edition it is linked
// with.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/native/file_captures.h"
#include "host/native/sdl_window.h"
#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

std::atomic<int> interrupts{0};
// Ctrl-C presses Esc; a program that does not listen is ended by a second one.
void OnSigint(int) {
  host::RequestEnd();
  if (++interrupts >= 2) _exit(130);
}

int32_t HostTimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argv[0];
  if (auto slash = program.rfind('/'); slash != std::string::npos) program = program.substr(slash + 1);

  host::Options options;
  try {
    options = host::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const host::OptionError& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << host::OptionsHelp(program);
    return 0;
  }
  if (options.version) {
    std::cout << host::VersionText(program);
    return 0;
  }

  host::FileCaptures captures(program);
  std::unique_ptr<host::SdlWindow> window;
  if (!options.headless) window = std::make_unique<host::SdlWindow>(options, program);

  host::Environment env;
  env.program = program;
  env.directory = options.data.empty() ? "." : options.data;
  env.host_time_of_day = HostTimeOfDay();
  env.colour_text = isatty(STDOUT_FILENO);
  env.progress_rewrites = isatty(STDERR_FILENO);
  env.front_end = window.get();
  env.captures = &captures;

  signal(SIGINT, OnSigint);
  int code = host::RunSession(options, env, ProgramEdition());
  signal(SIGINT, SIG_DFL);
  window.reset();
  return code;
}
