#pragma once

namespace host {

// Ctrl-C, SIGTERM and SIGHUP end the show as its Esc does (every capture is finished); a
// second signal ends a program that does not listen. Caught from the first line of main on,
// so an interrupt is never lost to a library still loading, and no library installs its own.
void CatchEndSignals();
// Back to the system's default, once the show is over.
void ReleaseEndSignals();

}  // namespace host
