#pragma once

namespace host {

// Ctrl-C, SIGTERM, SIGHUP and SIGPIPE end the show as its Esc does (every capture is
// finished); a second signal ends a program that does not listen. A write to a pipe nobody
// reads fails with EPIPE, told as any failed write. Caught from the first line of main on,
// so an interrupt is never lost to a library still loading, and no library installs its own.
void CatchEndSignals();
// Back to the system's default, once the show is over.
void ReleaseEndSignals();
// Whether one of them has come: what a wait before the show looks at.
bool EndSignalled();

}  // namespace host
