#pragma once
// What SDL and the system libraries it opens would print on the terminal (ALSA's eight lines
// when there is no sound card, libwayland's complaint when there is no compositor) comes to
// the host instead, which says in one line of its own what matters to the user.

namespace host {

// Before SDL starts its video: SDL's log, libwayland's.
void TakeVideoLibraryLogs();
// After SDL has started its audio, before a device opens: ALSA's, if SDL loaded it.
void TakeAudioLibraryLogs();

}  // namespace host
