#include "scenes/picture_show.h"

#include <cstdint>

#include "base/program_probe.h"
#include "base/system_helpers.h"
#include "video/pcx.h"
#include "video/screen.h"

namespace {

// 64 steps take every entry of the range to its target, whatever it held.
void FadeUp(uint8_t last, uint16_t step_ms) {
  for (int i = 0; i < 64; ++i) {
    Place.Frame = int16_t(i);
    FadeUpStep(0, last, PicturePalette);
    WaitRetrace();
    DelayMs(step_ms);
  }
}

}  // namespace

// The loader leaves a version-5 picture invisible: the title appears colour range by colour
// range (0..7, then 8, then 9..16); colours above 16 of it are never shown.
void PictureShow() {
  Place.Scene = ScenePictureShow;
  Place.Phase = 1;
  Place.PhaseFrames = 64;
  LoadPcx("CNDNRO.MMX");
  DelayMs(4000);
  FadeUp(7, 20);
  DelayMs(100);
  FadeUp(8, 20);
  DelayMs(100);
  FadeUp(16, 20);
  DelayMs(2500);
  Place.Phase = 2;
  for (int i = 0; i < 64; ++i) {
    Place.Frame = int16_t(i);
    FadeDownStep(0, 20, 1);
    WaitRetrace();
    DelayMs(10);
  }
  Place.Phase = 3;
  LoadPcx("S-GL8A1.YNA");
  FadeUp(32, 70);
  DelayMs(6800);
}
