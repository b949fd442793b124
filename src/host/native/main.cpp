// The entry of both programs: the native host around the core, for the edition it is linked
// with.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/native/capture_targets.h"
#include "host/native/data_directory.h"
#include "host/native/end_signals.h"
#include "host/native/file_captures.h"
#include "host/native/terminal_conventions.h"
#include "host/native/window_module.h"
#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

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

// The width of the terminal on `fd`; 0 when it is not a terminal or does not say.
int TerminalColumns(int fd) {
  struct winsize size {};
  return isatty(fd) && ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// What only the native host can see is wrong with the options.
void CheckOptions(const host::Options& options) {
  std::error_code ec;
  if (!options.data.empty() && !std::filesystem::is_directory(options.data, ec))
    throw host::OptionError("--data: " + options.data + " is not a directory");
}

// The show on the native host: the data found, the capture files and the window readied.
int RunShow(const std::string& program, const host::Options& options) {
  host::Environment env;
  env.program = program;
  env.directory = host::DataDirectory(options.data, "/proc/self/exe");
  if (std::string clash = host::CaptureClash(options, env.directory); !clash.empty()) {
    std::cerr << program << ": " << clash << "\n";
    return 2;
  }

  std::vector<std::string> option_captures;
  for (const std::string& file : {options.wav, options.record})
    if (!file.empty()) option_captures.push_back(file);
  for (const auto& shot : options.snapshots) option_captures.push_back(shot.file);
  host::FileCaptures captures(program, option_captures);
  std::unique_ptr<host::FrontEnd> window;
  if (!options.headless) window = std::make_unique<host::WindowModule>(options, program);

  env.host_time_of_day = host::LocalTimeOfDay();
  env.colour_text = TerminalHasColours(STDOUT_FILENO) && !host::NoColourAsked();
  env.utf8_text = host::LocaleCharsetIsUtf8();
  env.streams_shared = host::StandardStreamsShared();
  env.terminal_columns = TerminalColumns(STDOUT_FILENO);
  env.ends_on_new_line = isatty(STDOUT_FILENO);
  env.progress_rewrites = isatty(STDERR_FILENO);
  env.front_end = window.get();
  env.captures = &captures;

  int code = host::RunSession(options, env, ProgramEdition());
  host::ReleaseEndSignals();
  window.reset();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  host::CatchEndSignals();
  KeepStandardDescriptorsOpen();
  return host::RunCommandLine({nullptr, true, CheckOptions}, argc, argv, RunShow, std::cout, std::cerr);
}
