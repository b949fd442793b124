/*
 * Draws six phases of dotted rings whose centres, radii and twist follow the frame number and
 * table look-ups. For each frame RunPhase has DrawRings ask a RingRule where the dots go,
 * PlotRingPoint puts them into VirtualScreen, and PresentFrame copies that buffer out and blanks
 * it for the next frame. PrecomputeTables must have run before RingTunnel, which does not call it;
 * with the table still zero, a ring's dots would all fall on one point. PX and PY carry over
 * between phases, so a change to one phase's length or increments can move the start of later
 * ones.
 */
#include "scenes/ring_tunnel.h"

#include <cmath>
#include <numbers>

#include "base/frame_clock.h"
#include "base/program_probe.h"
#include "base/system_helpers.h"
#include "video/screen.h"

int16_t RingTable[RingTableSize];
int16_t* const RingSine = RingTable;
int16_t* const DriftY = RingTable + RingSineSize;
int16_t* const DriftX = RingTable + RingSineSize + DriftSize;
int16_t PX, PY, SX, SY;

namespace {

constexpr int kDriftYStart = RingSineSize, kDriftXStart = RingSineSize + DriftSize;
constexpr uint8_t kBackground = 0;

// std::round takes halves away from zero; no entry lies on a half anyway.
int16_t Rounded(double v) { return int16_t(std::lround(v)); }

// The product keeps its low 16 bits; >> of a negative value rounds toward minus infinity.
int16_t Scaled(int16_t table_value, int16_t radius) {
  // Table entries are scaled by 128, which the shift takes out again. An entry of 128 with radius
  // 255 gives 255; with radius 256 the product 32768 wraps and gives -256.
  return int16_t(int16_t(int32_t(table_value) * radius) >> 7);
}

// Drift look-ups by index into their own table; a negative index reads back across the seam.
int16_t DriftXAt(int16_t k) { return RingTableAt(kDriftXStart + k % 255); }
int16_t DriftYAt(int16_t k) { return RingTableAt(kDriftYStart + k % 255); }

struct TunnelPhase {
  int16_t frames;
  int16_t fade_first, fade_last;  // after-frame action on these frame numbers; -1: none
};

constexpr TunnelPhase kPhases[7] = {
    {}, {100, -1, -1}, {85, 54, 84}, {210, 169, 209}, {175, 124, 174}, {450, 399, 449}, {610, 599, 609}};

int16_t FirstRadius(int phase, int16_t t) {
  switch (phase) {
    case 1:
      return 5;
    case 2:
      return int16_t(t + 40);
    case 3:
      return 3;
    case 4:
      return 1;
    default:
      return 10;
  }
}

void AfterFrame(int phase) {
  if (phase == 6) {
    // The tunnel jumps right by doubling steps while it fades.
    if (PX == 0) PX = 1;
    // PX enters the phase as 0 and then goes 2, 4, 8 and so on, so the last frame, 609, is drawn
    // 1024 to the right.
    PX = int16_t(2 * PX);
    FadeDownStep(0, 32, 2);
    DelayMs(20);
  } else {
    FadeDownStep(0, 32, phase == 2 ? 2 : 1);
  }
}

void RunPhase(int phase) {
  const TunnelPhase& p = kPhases[phase];
  Place.Phase = uint8_t(phase);
  Place.PhaseFrames = p.frames;
  for (int16_t t = 0; t < p.frames; ++t) {
    Place.Frame = t;
    DrawRings(FirstRadius(phase, t), RingRule{phase, t});
    if (phase >= 2 && phase <= 5) {
      PX = int16_t(PX + SX);
      PY = int16_t(PY + SY);
    }
    WaitFrame();
    PresentFrame();
    if (t >= p.fade_first && t <= p.fade_last) AfterFrame(phase);
  }
}

void ResetColours() {
  SetRingColors(21, 64, 42);
  SetColor(kBackground, 0, 0, 5);
}

}  // namespace

int16_t RingTableAt(int position) {
  return position >= 0 && position < RingTableSize ? RingTable[position] : 0;
}

void PrecomputeTables() {
  using std::numbers::pi;
  // The 90 entries past a full turn let angle + 90 run on without wrapping: the last dot, at 355,
  // reads entry 445.
  for (int k = 0; k < RingSineSize; ++k) RingSine[k] = Rounded(128 * std::sin(k * 2 * pi / 360));
  for (int k = 0; k < DriftSize; ++k) {
    DriftY[k] = Rounded(20 * std::sin(k * pi / 128));
    DriftX[k] = Rounded(80 * std::cos(k * pi / 128));
  }
}

void SetRingColors(uint8_t red, uint8_t green, uint8_t blue) {
  auto darker = [](uint8_t v) { return v > 4 ? uint8_t(v - 4) : uint8_t(0); };
  for (int entry = 32; entry >= 16; --entry) {
    SetColor(uint8_t(entry), red, green, blue);
    red = darker(red);
    green = darker(green);
    blue = darker(blue);
  }
}

void PlotRingPoint(int16_t dx, int16_t dy, int16_t rx, int16_t ry, int16_t angle, uint8_t colour,
                   int16_t shift) {
  int16_t x = int16_t(Scaled(RingTableAt(angle + shift), rx) + 160 + dx);
  int16_t y = int16_t(Scaled(RingTableAt(angle), ry) + 100 + dy);
  // Column 0 and row 0 are never drawn.
  if (x >= 1 && x < ScreenWidth && y >= 1 && y < ScreenHeight) VirtualScreen[y * ScreenWidth + x] = colour;
}

void PlotRing(const RingDots& d, uint8_t colour) {
  for (int16_t a = 0; a < 360; a = int16_t(a + 5)) PlotRingPoint(d.dx, d.dy, d.rx, d.ry, a, colour, d.shift);
}

void PresentFrame() {
  CopyWords(VirtualScreen, Screen(), ScreenWords);
  FillWords(VirtualScreen, ScreenWords, 0);
}

RingDots RingRule::operator()(int16_t r, int16_t a) const {
  switch (phase) {
    case 1:
      return {RingTableAt(4 * t + 64 + a % 255), 0, int16_t(r + 30), r, 90};
    case 2:
      // No remainder is taken here, so late frames read on past RingSine: at t 84 PY is 254, and
      // the first ring, r 124, reads position 584, inside DriftY.
      return {0, RingTableAt(200 - r + 2 * PY), int16_t(r + t / 2), r, 90};
    case 3:
      return {DriftXAt(int16_t(200 - r + PX)), DriftYAt(int16_t(200 - r + PY)), int16_t(r + t / 2), r, 90};
    case 4:
      return {DriftXAt(int16_t(200 - r + PX)), DriftYAt(int16_t(200 - r + PY)), r, int16_t(r + t / 2), 90};
    case 5:
      // The shift falls from 90 and squeezes the ellipse until, at t 180, both look-ups use the
      // same angle and the dots lie on a slanted line. Later, angles whose sum with the shift is
      // negative read 0 across.
      return {DriftXAt(int16_t(200 - r + PX)), DriftYAt(int16_t(200 - r + PY)), int16_t(r + t / 4), r,
              int16_t(90 - t / 2)};
    default:
      return {PX, 0, int16_t((2 * t + r) % 120), int16_t(r + t / 4), 90};
  }
}

void RingTunnel() {
  Place.Scene = SceneTunnel;
  FillWords(Screen(), ScreenWords, 0);
  ResetColours();
  FrameTicks = 0;
  TicksPerFrame = 2;
  PX = 2;
  PY = 2;
  SX = 1;
  SY = 3;
  RunPhase(1);

  // Phase 1 has no fade, so only the background is set again here; the later phases need
  // ResetColours because the one before them ended in a fade.
  FlashScreen();
  SetColor(kBackground, 0, 0, 5);
  SY = 3;
  RunPhase(2);

  ResetColours();
  SX = 4;
  SY = 5;
  RunPhase(3);

  ResetColours();
  SX = 5;
  SY = 6;
  RunPhase(4);

  ResetColours();
  SX = 4;
  SY = 6;
  RunPhase(5);

  ResetColours();
  PX = 0;
  RunPhase(6);
}
