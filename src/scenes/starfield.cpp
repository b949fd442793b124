/*
 * Flies stars out of a vanishing point that travels over the screen in nine phases, with pictures
 * shown between some of them. StarFrame draws with MoveStars, waits, then has EraseStars take the
 * stars off again; they share the screen with the picture, and only their colour numbers tell them
 * apart. StarIndex selects the star that ResetStar and StarColor work on, and the loops start at
 * entry 1 of Stars. Starfield sets neither SpawnDepth nor the spawn centre, so these need their
 * values beforehand.
 */
#include "scenes/starfield.h"

#include "base/edition.h"
#include "base/frame_clock.h"
#include "base/program_probe.h"
#include "pc/runtime.h"
#include "video/pcx.h"
#include "video/screen.h"

Star Stars[StarTotal + 1];
uint16_t StarIndex;
int16_t SpawnCentreX, SpawnCentreY, SpawnDepth;
uint8_t StarSpeed;

namespace {

bool OnScreen(int16_t x, int16_t y) { return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight; }

enum class Fade { None, Pictures, Stars };

// The vanishing point runs along one line: x = v at a fixed y, or y = v at a fixed x.
struct StarPhase {
  bool v_is_x;
  int16_t fixed;
  int16_t first, last;
  Fade fade;
};

void StarFrame(int16_t cx, int16_t cy, Fade fade) {
  MoveStars(cx, cy, StarSpeed);
  WaitFrame();
  EraseStars();
  if (fade == Fade::Pictures) FadeDownStep(0, FirstStarColor, 1);
  if (fade == Fade::Stars) FadeDownStep(FirstStarColor, LastStarColor + 1, 2);
}

void RunPhase(const StarPhase& p) {
  int16_t step = p.last >= p.first ? 1 : -1;
  ++Place.Phase;
  // Both ends count: phase E, from 100 down to 51, has step -1 and (51 - 100) * -1 + 1 = 50
  // frames.
  Place.PhaseFrames = int16_t((p.last - p.first) * step + 1);
  for (int16_t v = p.first;; v = int16_t(v + step)) {
    Place.Frame = int16_t((v - p.first) * step);
    if (p.v_is_x) StarFrame(v, p.fixed, p.fade);
    else StarFrame(p.fixed, v, p.fade);
    if (v == p.last) break;
  }
}

}  // namespace

void ResetStar() {
  Star& s = Stars[StarIndex];
  s.X = int16_t(rtl::Random(ScreenWidth) - SpawnCentreX);
  s.Y = int16_t(rtl::Random(ScreenHeight) - SpawnCentreY);
  s.Z = SpawnDepth;
}

uint8_t StarColor() {
  int16_t z = Stars[StarIndex].Z;
  if (z < 0) z = 0;
  if (z > 255) z = 255;
  // Nearer stars get higher colours: z 128 gives LastStarColor - 8, and the clamp to 255 keeps the
  // drop within 15.
  return uint8_t(LastStarColor - z / 16);
}

void MoveStars(int16_t centre_x, int16_t centre_y, int16_t speed) {
  StarIndex = 0;
  for (;;) {
    ++StarIndex;
    if (StarIndex > StarTotal) return;
    Star& s = Stars[StarIndex];
    uint8_t colour = StarColor();
    // Z is the divisor of the projection below, so a star at depth 0 starts anew instead.
    if (s.Z == 0) {
      ResetStar();
      ++StarIndex;
      continue;
    }
    // X 50 lands 100 to the right of the vanishing point at depth 128 and 200 at depth 64.
    int16_t sx = int16_t(int32_t(s.X) * 256 / s.Z + centre_x);
    int16_t sy = int16_t(int32_t(s.Y) * 256 / s.Z + centre_y);
    if (!OnScreen(sx, sy)) {
      ResetStar();
      ++StarIndex;
      continue;
    }
    // Only the black background takes a star; the pictures stay in front.
    if (GetPixel(sx, sy) == 0) PutPixel(sx, sy, colour);
    s.ScreenX = sx;
    s.ScreenY = sy;
    s.Z = int16_t(s.Z - speed);
  }
}

void EraseStars() {
  for (uint16_t i = 1; i <= StarTotal; ++i) {
    const Star& s = Stars[i];
    if (!OnScreen(s.ScreenX, s.ScreenY)) continue;
    uint8_t c = GetPixel(s.ScreenX, s.ScreenY);
    // A star behind a picture was not drawn; its place holds a picture colour, which has to stay.
    if (c >= FirstStarColor && c <= LastStarColor) PutPixel(s.ScreenX, s.ScreenY, 0);
  }
}

void SetStarColors() {
  for (uint8_t k = 0; k < 16; ++k) SetColor(uint8_t(FirstStarColor + k), 0, uint8_t(4 * k), uint8_t(4 * k));
}

void ShowPicture(const std::string& name) {
  FlashScreen();
  LoadPcx(name);
  SetPalette(PicturePalette);
  // Has to follow SetPalette, so that the picture's palette does not replace the star colours.
  SetStarColors();
}

void Starfield() {
  Place.Scene = SceneStarfield;
  Place.Phase = 0;
  StarSpeed = 8;
  FrameTicks = 0;
  TicksPerFrame = 2;
  SetStarColors();

  const int16_t c_last = ThisEdition->star_phase_c_last, f_last = ThisEdition->star_phase_f_last;
  // Phases with no picture between them join up: A ends at (159, 100) and B goes on from (160,
  // 100). Changing an end means moving the next start too.
  RunPhase({true, 100, 0, 159, Fade::Pictures});       // A
  RunPhase({false, 160, 100, 199, Fade::Pictures});    // B
  RunPhase({true, 200, 160, c_last, Fade::Pictures});  // C
  ShowPicture("BLAKLY.GRI");
  RunPhase({true, 100, 160, 219, Fade::Pictures});  // D
  RunPhase({false, 220, 100, 51, Fade::None});      // E
  ShowPicture("PC-AUSD.GRI");
  RunPhase({true, 0, 200, f_last, Fade::Pictures});  // F
  ShowPicture("GSBUS-R.PCI");
  RunPhase({false, 90, 0, 79, Fade::Pictures});  // G
  RunPhase({true, 80, 90, 179, Fade::None});     // H
  RunPhase({false, 180, 80, 104, Fade::Stars});  // I
}
