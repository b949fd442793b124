// The entry of both programs: the native host around the core, for the edition it is linked
// with.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/native/data_directory.h"
#include "host/native/file_captures.h"
#include "host/native/window_module.h"
#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

std::atomic<int> end_signals{0};
// Ctrl-C, SIGTERM and SIGHUP press Esc, so the show ends as the user would end it and every
// capture is finished; a program that does not listen is ended by a second signal.
void OnEndSignal(int signal) {
  host::RequestEnd();
  if (++end_signals >= 2) _exit(128 + signal);
}

void CatchEndSignals(bool catching) {
  struct sigaction action {};
  action.sa_handler = catching ? OnEndSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// A closed standard descriptor would be taken by the first file the run opens, and console
// text would land in the middle of a WAV or a video.
void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// Colours only where a terminal shows them.
bool TerminalHasColours(int fd) {
  const char* term = std::getenv("TERM");
  return isatty(fd) && term && *term && std::string(term) != "dumb";
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  std::string program = argv[0];
  if (auto slash = program.rfind('/'); slash != std::string::npos) program = program.substr(slash + 1);

  host::Options options;
  try {
    options = host::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    std::error_code ec;
    if (!options.data.empty() && !std::filesystem::is_directory(options.data, ec))
      throw host::OptionError("--data: " + options.data + " is not a directory");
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
  std::unique_ptr<host::FrontEnd> window;
  if (!options.headless) window = std::make_unique<host::WindowModule>(options, program);

  host::Environment env;
  env.program = program;
  env.directory = host::DataDirectory(options.data, "/proc/self/exe");
  env.host_time_of_day = host::LocalTimeOfDay();
  env.colour_text = TerminalHasColours(STDOUT_FILENO);
  env.progress_rewrites = isatty(STDERR_FILENO);
  env.front_end = window.get();
  env.captures = &captures;

  CatchEndSignals(true);
  int code = host::RunSession(options, env, ProgramEdition());
  CatchEndSignals(false);
  window.reset();
  return code;
}
