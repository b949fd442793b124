// demo-gus: its music through the linked sound engine on a Gravis UltraSound.
#include "base/edition.h"
#include "base/program_probe.h"
#include "base/system_helpers.h"
#include "engine/engine.h"
#include "gus/forget_state.h"
#include "gus/gus_audio.h"
#include "gus/song_probe.h"
#include "shell/startup.h"
#include "video/screen.h"

namespace {

// The engine is only loaded with music on; off, the fade is one step and calls nothing.
void ClosingFade() {
  uint8_t n = SoundEnabled == 1 ? EngineMusicVolume(kReadMusicVolume) : 0;
  for (int v = n; v >= 0; --v) {
    if (SoundEnabled == 1) EngineMusicVolume(uint8_t(v));
    FadeDownStep(0, 254, 2);
    WaitRetrace();
    DelayMs(25);
  }
}

void Describe(ProgramProbe& probe) {
  probe.card = SoundCard::UltraSound;
  probe.place = Place;
  DescribeEngineSong(probe.song);
}

const Edition kUltraSoundEdition = {
    "Z E P H O R by the Tarnwick Collective *** GUS version",
    "               1: Gravis UltraSound",
    false,
    46,
    96,
    GusStartUp,
    GusSetStartVolume,
    GusStartMusic,
    GusStop,
    ClosingFade,
    Describe,
    ForgetGusState,
};

}  // namespace

const Edition& ProgramEdition() { return kUltraSoundEdition; }
