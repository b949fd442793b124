// A second run of the program in the same process, as a seek back to power-on needs: every
// variable the program owns goes back to what the DOS loader gives a fresh copy of it, zero
// (or its initialiser), so nothing of the run before is left behind.
#include "base/edition.h"
#include "base/frame_clock.h"
#include "base/program_probe.h"
#include "pc/runtime.h"
#include "scenes/greetings.h"
#include "scenes/ring_tunnel.h"
#include "scenes/starfield.h"
#include "shell/esc_handler.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "video/screen.h"

void ForgetProgramState() {
  // The shell.
  SoundEnabled = 0;
  CardOption.clear();
  VirtualScreenBlock = {};
  LastScanCode = 0;
  ShutdownRunning = false;
  // The frame clock and the keyboard hook.
  FrameTicks = 0;
  TicksPerFrame = 0;
  TimerDivisor = 0;
  TimerAccumulator = 0;
  OldTimerVector = {};
  OldKeyboardVector = {};
  TimerHooked = false;
  KeyboardHooked = false;
  Place = {};
  // The screen.
  PicturePalette = {};
  VirtualScreen = nullptr;
  // The scenes.
  for (auto& glyph : GlyphTable)
    for (auto& pixel : glyph) pixel = 0;
  for (auto& value : RingTable) value = 0;
  PX = PY = SX = SY = 0;
  for (auto& star : Stars) star = {};
  StarIndex = 0;
  SpawnCentreX = SpawnCentreY = SpawnDepth = 0;
  StarSpeed = 0;
  // The run-time's own.
  rtl::RandSeed = 0;
  if (ThisEdition && ThisEdition->forget_sound_state) ThisEdition->forget_sound_state();
}
