#pragma once
// Scene 3: a tunnel of dotted rings drawn from precomputed tables.
#include <cstdint>

constexpr int RingSineSize = 450, DriftSize = 256;
constexpr int RingTableSize = RingSineSize + 2 * DriftSize;  // 962
// RingSine, DriftY and DriftX stored back to back; the scene reads across their seams.
extern int16_t RingTable[RingTableSize];
extern int16_t* const RingSine;
extern int16_t* const DriftY;
extern int16_t* const DriftX;

// The phase accumulators and their per-frame increments, carried from phase to phase.
extern int16_t PX, PY, SX, SY;

// A position outside the table reads as 0: the scene's look-ups run below its start.
int16_t RingTableAt(int position);

void PrecomputeTables();
void SetRingColors(uint8_t red, uint8_t green, uint8_t blue);
void PlotRingPoint(int16_t dx, int16_t dy, int16_t rx, int16_t ry, int16_t angle, uint8_t colour,
                   int16_t shift);
void PresentFrame();

// Where the dots of one ring go: offset of the centre, the two radii, and the angle shift
// between the across and the down look-up (90 draws an ellipse).
struct RingDots {
  int16_t dx, dy, rx, ry, shift;
};

// The dot rule of one frame t of a phase 1..6, reading PX and PY as they stand.
struct RingRule {
  int phase;
  int16_t t;
  RingDots operator()(int16_t r, int16_t a) const;
  // Only phase 1 sways each dot by its own angle; the others place a ring as a whole.
  bool SameForEveryDot() const { return phase != 1; }
};

// The 72 dots of one ring whose rule does not depend on the angle.
void PlotRing(const RingDots& d, uint8_t colour);

// Whether a rule gives the same dots for every angle of a ring, when it can tell.
template <class Rule>
bool SameForEveryDot(const Rule& rule) {
  if constexpr (requires { rule.SameForEveryDot(); }) return rule.SameForEveryDot();
  else return false;
}

// Rings from radius r0 outward while below 220, 72 dots each; each ring steps its radius by
// one more, and the colour with it, whenever the radius lands on a multiple of 3.
template <class Rule>
void DrawRings(int16_t r0, const Rule& rule) {
  uint8_t c = 19;
  int16_t r = r0, dr = 1;
  const bool whole_rings = SameForEveryDot(rule);
  do {
    if (whole_rings) {
      PlotRing(rule(r, 0), c);
    } else {
      for (int16_t a = 0; a < 360; a = int16_t(a + 5)) {
        RingDots d = rule(r, a);
        PlotRingPoint(d.dx, d.dy, d.rx, d.ry, a, c, d.shift);
      }
    }
    r = int16_t(r + dr);
    if (r % 3 == 0) {
      ++dr;
      c = uint8_t((c + 1) % 32);
    }
  } while (r < 220);
}

void RingTunnel();
