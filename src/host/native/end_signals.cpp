/*
 * Turns SIGINT, SIGTERM and SIGHUP into a request to end the session, with one count shared
 * between them.
 */
#include "host/native/end_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "host/session.h"

namespace host {

namespace {

std::atomic<int> end_signals{0};

void OnEndSignal(int signal) {
  RequestEnd();
  // SIGINT followed by SIGTERM therefore exits at once, with status 128 + 15 = 143.
  if (++end_signals >= 2) _exit(128 + signal);
}

void SetEndSignalHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace

void CatchEndSignals() { SetEndSignalHandler(OnEndSignal); }
void ReleaseEndSignals() { SetEndSignalHandler(SIG_DFL); }

}  // namespace host
