#pragma once
// One run of a program on a fresh machine, whatever shows it: the core of every host.
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "host/captures.h"
#include "host/front_end.h"
#include "host/options.h"

struct Edition;

namespace host {

// What only the host around the core knows of the world it runs in.
struct Environment {
  std::string program = "demo";  // the name messages begin with
  std::string directory = ".";   // the DOS current directory: where the data files are
  int32_t host_time_of_day = 0;  // seconds after midnight, when --time is not given
  bool colour_text = false;      // the end screen in ANSI colours (a terminal that has them)
  // Standard output is a terminal 1..79 columns wide: the end screen's lines are cut there
  // rather than wrapped. 0: as wide as the screen (80 columns), or not a terminal.
  int terminal_columns = 0;
  // Standard output is a terminal: a run whose last byte there was not a newline ends with
  // one, so the shell's prompt starts on a line of its own.
  bool ends_on_new_line = false;
  bool progress_rewrites = false;  // progress lines rewrite themselves with a carriage return
  // The host's notices are also drawn over the picture the front end shows (never into a
  // capture): for a window, whose user may see no standard error.
  bool notices_on_picture = false;
  // Standard output and standard error are one file (a terminal, or `2>&1`): our sentences
  // start on a line of their own when the program's text before them did not end its line.
  bool streams_shared = false;
  // The terminal's character set is UTF-8: the end screen's box lines in Unicode; else in
  // plain ASCII.
  bool utf8_text = true;
  FrontEnd* front_end = nullptr;  // none: headless (no picture, no sound device, no keys)
  // The front end is shown the show as fast as the virtual clock runs it, not in real time
  // (a test of what a front end is handed).
  bool front_end_on_virtual_clock = false;
  Captures* captures = nullptr;  // none: the run writes no files
  // Where the end screen goes (standard output when unset).
  std::function<void(const std::string&)> print_end_screen;
  // The stream the end screen is written to when `print_end_screen` is unset; a failed write
  // there is told and fails the run. Standard output was closed at the start: what the run
  // writes there is lost, and told so.
  std::ostream* screen = nullptr;
  bool stdout_closed = false;
  // The host's own wait for the real clock (a browser page must give control back to its
  // event loop); unset: the thread sleeps.
  void (*sleep_until)(std::chrono::steady_clock::time_point until) = nullptr;
};

// The host computer's local time of day, in seconds after midnight: what a PC's clock would
// have been set to.
int32_t LocalTimeOfDay();

// Runs the edition's program with the options; returns the process's exit code.
int RunSession(const Options& options, const Environment& environment, const Edition& edition);

// Asks the running session to end as the user's Esc does: the host keeps pressing Esc at
// every retrace until the program has ended. Safe from a signal handler.
void RequestEnd();

}  // namespace host
