#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/indexed_image.h"

// Building blocks for procedural pictures that must come out byte-identical on every build:
// everything here is integer-seeded and free of global state.
namespace zephor::tools {

// Threshold of the 8x8 ordered-dither matrix at (x, y), in [0, 1).
float bayer8(int x, int y);

// Picks a colour from the ramp base..base+count-1 for brightness t in [0, 1], dithering between
// neighbouring steps so a short ramp still reads as a smooth gradient.
std::uint8_t dither_ramp(int base, int count, float t, int x, int y);

// Fills palette[base..base+count-1] with a gradient through evenly spaced key colours.
void fill_ramp(Palette& palette, int base, int count, std::initializer_list<Rgb6> keys);

// Smooth value noise in [0, 1] on an integer lattice, and a sum of octaves of it.
float value_noise(float x, float y, std::uint32_t seed);
float fbm(float x, float y, int octaves, std::uint32_t seed, float gain = 0.5f);
float value_noise3(float x, float y, float z, std::uint32_t seed);
float fbm3(float x, float y, float z, int octaves, std::uint32_t seed, float gain = 0.5f);

// A small deterministic generator (SplitMix64) for placing things.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  float uniform();  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t state_;
};

float clamp01(float v);
float smoothstep(float e0, float e1, float v);

}  // namespace zephor::tools
