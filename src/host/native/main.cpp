// The entry of both programs: the native host around the core, for the edition it is linked
// with.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/native/capture_directory.h"
#include "host/native/capture_targets.h"
#include "host/native/data_directory.h"
#include "host/native/end_signals.h"
#include "host/native/file_captures.h"
#include "host/native/loudness_pass.h"
#include "host/native/terminal_conventions.h"
#include "host/native/window_module.h"
#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

// A closed standard descriptor would be taken by the first file the run opens, and console
// text would land in the middle of a WAV or a video. Returns whether standard output was
// closed: what is written there is then lost, and the run says so.
bool KeepStandardDescriptorsOpen() {
  bool stdout_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return stdout_closed;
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

// The words of the command line: --loudness's first pass runs the same show.
std::vector<std::string> command_words;
bool stdout_closed = false;

// What only the native host can see is wrong with the options.
void CheckOptions(const host::Options& options) {
  std::error_code ec;
  if (!options.data.empty() && !std::filesystem::is_directory(options.data, ec))
    throw host::OptionError("--data: " + options.data + " is not a directory");
  if (options.wav == "-" && stdout_closed) throw host::OptionError("--wav -: standard output is closed");
}

// The show on the native host: the data found, the capture files and the window readied.
int RunShow(const std::string& program, const host::Options& given) {
  host::Options options = given;  // --loudness fixes the time of day for both passes
  host::Environment env;
  env.program = program;
  env.directory = host::DataDirectory(options.data, "/proc/self/exe");
  if (std::string clash =
          host::CaptureClash(options, env.directory, host::InstallationFolders("/proc/self/exe"));
      !clash.empty()) {
    std::cerr << program << ": " << clash << "\n";
    return 2;
  }

  std::vector<std::string> option_captures;
  for (const std::string& file : {options.wav, options.record})
    if (!file.empty() && file != "-") option_captures.push_back(file);
  for (const auto& shot : options.snapshots) option_captures.push_back(shot.file);
  env.host_time_of_day = host::LocalTimeOfDay();
  host::VideoSettings video;
  video.fps = options.record_fps;
  video.lines = options.record_lines;
  if (options.loudness) {
    // The show is deterministic for a time of day: the first pass has the run's own.
    int32_t t = options.time_of_day ? *options.time_of_day : env.host_time_of_day;
    options.time_of_day = t;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
    double lufs = 0, peak = 0;
    std::string error;
    if (!host::MeasureShow(host::MeasuringWords(command_words, clock), lufs, peak, error)) {
      std::cerr << program << ": " << error << "\n";
      return 2;
    }
    host::LoudnessGain gain = host::GainFor(*options.loudness, lufs, peak);
    std::cerr << program << ": " << gain.Describe(*options.loudness) << "\n";
    video.gain = std::pow(10.0, gain.gain_db / 20);
  }
  host::FileCaptures captures(
      program, option_captures,
      options.capture_dir.empty() ? host::DefaultCaptureDirectory() : options.capture_dir, video);
  std::string version = host::VersionText(program);
  captures.set_software(version.substr(0, version.find('\n')));
  captures.set_sound_gain(video.gain);
  std::unique_ptr<host::FrontEnd> window;
  if (!options.headless) window = std::make_unique<host::WindowModule>(options, program);

  // With the sound on standard output, the end screen goes to standard error.
  const int screen = options.wav == "-" ? STDERR_FILENO : STDOUT_FILENO;
  env.colour_text = TerminalHasColours(screen) && !host::NoColourAsked();
  env.utf8_text = host::LocaleCharsetIsUtf8();
  env.streams_shared = host::StandardStreamsShared();
  env.terminal_columns = TerminalColumns(screen);
  env.ends_on_new_line = isatty(screen);
  env.stdout_closed = stdout_closed;
  if (screen == STDERR_FILENO) env.screen = &std::cerr;
  env.progress_rewrites = isatty(STDERR_FILENO);
  env.notices_on_picture = true;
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
  stdout_closed = KeepStandardDescriptorsOpen();
  command_words.assign(argv + std::min(argc, 1), argv + argc);
  return host::RunCommandLine({nullptr, true, CheckOptions, stdout_closed}, argc, argv, RunShow, std::cout,
                              std::cerr);
}
