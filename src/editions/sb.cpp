// demo-sb: its own module player on a Sound Blaster.
#include "base/edition.h"
#include "base/program_probe.h"
#include "modplay/forget_state.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/song_probe.h"
#include "pc/runtime.h"
#include "sb/sb_dsp.h"
#include "shell/startup.h"
#include "video/screen.h"

namespace {

bool UsableIrq(uint8_t irq) { return irq == 2 || irq == 3 || irq == 5 || irq == 7 || irq == 10; }

void SoundSetUp() {
  if (!SbDetect(1)) {
    rtl::WriteLn();
    rtl::WriteLn("ERROR: No Sound Blaster found!");
    // Nothing of the sound path may run against a card that is not there: the show goes on
    // without music.
    SoundEnabled = 0;
    return;
  }
  OutputDevice = 1;
  SetupOutput(1, OutputRate, 1, 1);
  if (!UsableIrq(SbConfig.Irq)) {
    rtl::WriteLn();
    rtl::WriteLn("ERROR: No Sound Blaster interrupt found!");
    OutputDevice = 0;
    SoundEnabled = 0;
    return;
  }
  LoadModule("DFDTA.DTF", Module);
}

bool playing = false;

// A run-time stop during the show (a missing picture) must not leave the card playing into
// memory DOS takes back, with its interrupt vector pointing there.
void StopOnExit() {
  if (playing) StopPlayer(Module);
  playing = false;
}

void AfterModeSet() {}

void Start() {
  StartPlayer(Module);
  playing = true;
  rtl::AddExitProc(StopOnExit);
}

void Stop() {
  StopPlayer(Module);
  playing = false;
  UnloadModule(Module);
}

// The music drops to half at the first step, then falls with the picture.
void ClosingFade() {
  uint16_t n = (Module.MixVolumeLeft / 2) % 256;
  for (int v = n; v >= 0; --v) {
    Module.MixVolumeLeft = uint16_t(v);
    Module.MixVolumeRight = uint16_t(v);
    FadeDownStep(0, 254, 1);
    WaitRetrace();
  }
}

void Describe(ProgramProbe& probe) {
  probe.card = SoundCard::SoundBlaster;
  probe.place = Place;
  if (playing) DescribeSong(probe.song);
  else probe.song = SongProbe{};
}

void ForgetSoundState() {
  ForgetPlayerState();
  playing = false;
}

const Edition kSoundBlasterEdition = {
    "Z E P H O R by the Tarnwick Collective *** SB version",
    "               1: SoundBlaster",
    true,
    42,
    91,
    SoundSetUp,
    AfterModeSet,
    Start,
    Stop,
    ClosingFade,
    Describe,
    ForgetSoundState,
};

}  // namespace

const Edition& ProgramEdition() { return kSoundBlasterEdition; }
