#include "host/native/end_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "host/session.h"

namespace host {

namespace {

std::atomic<int> end_signals{0};
std::atomic<bool> end_signalled{false};

void OnEndSignal(int signal) {
  RequestEnd();
  end_signalled = true;
  // A broken pipe is also what a write to a reader that went away raises, once for every
  // write: it ends the show but never forces the exit.
  if (signal != SIGPIPE && ++end_signals >= 2) _exit(128 + signal);
}

void SetEndSignalHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &action, nullptr);
}

}  // namespace

void CatchEndSignals() { SetEndSignalHandler(OnEndSignal); }
void ReleaseEndSignals() { SetEndSignalHandler(SIG_DFL); }
bool EndSignalled() { return end_signalled; }

}  // namespace host
