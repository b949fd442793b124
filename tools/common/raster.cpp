/*
 * Supplies the numeric tools for drawing indexed pictures: ordered dithering, palette ramps,
 * smooth noise and a random number generator. The noise is built in layers: hash gives each
 * lattice point a fixed value, value_noise3 blends the eight points around a position, and fbm3
 * sums several scales of that. The 2D forms are the 3D ones at z = 0. Noise depends only on its
 * arguments, while Rng carries state from call to call.
 */
#include "common/raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zephor::tools {
namespace {

// The arithmetic is unsigned, so overflow wraps and negative coordinates are fine. The rotations
// between the steps keep x, y and z from being interchangeable.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B1u;
  h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
  h = (h << 11) | (h >> 21);
  h ^= static_cast<std::uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float lattice(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
  // 24 bits are what a float holds exactly; the result runs from 0 to 1, both included.
  return static_cast<float>(hash(x, y, z, seed) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// The slope is zero at 0 and 1, so neighbouring noise cells meet without a crease.
float fade(float t) { return t * t * (3.0f - 2.0f * t); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float bayer8(int x, int y) {
  static constexpr std::uint8_t m[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                           {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                           {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                           {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  // The half step keeps thresholds strictly between 0 and 1, so a fraction of exactly 0 is never
  // raised.
  return (m[y & 7][x & 7] + 0.5f) / 64.0f;
}

std::uint8_t dither_ramp(int base, int count, float t, int x, int y) {
  const float scaled = clamp01(t) * static_cast<float>(count - 1);
  int step = static_cast<int>(std::floor(scaled));
  if (scaled - static_cast<float>(step) > bayer8(x, y)) ++step;
  return static_cast<std::uint8_t>(base + std::clamp(step, 0, count - 1));
}

// Keys are spread evenly, the first landing on base and the last on base + count - 1. With three
// keys and count 5, entry 1 is halfway between the first two. There must be at least one key, and
// the ramp must fit in the palette.
void fill_ramp(Palette& palette, int base, int count, std::initializer_list<Rgb6> keys) {
  const std::vector<Rgb6> k(keys);
  for (int i = 0; i < count; ++i) {
    const float pos =
        count == 1 ? 0.0f
                   : static_cast<float>(i) * static_cast<float>(k.size() - 1) / static_cast<float>(count - 1);
    const std::size_t a = std::min(static_cast<std::size_t>(pos), k.size() - 1);
    // At the last key there is no next one, so it is mixed with itself.
    const std::size_t b = std::min(a + 1, k.size() - 1);
    const float f = pos - static_cast<float>(a);
    auto mix = [f](int p, int q) { return static_cast<std::uint8_t>(std::lround(p + (q - p) * f)); };
    palette[base + i] = {mix(k[a].r, k[b].r), mix(k[a].g, k[b].g), mix(k[a].b, k[b].b)};
  }
}

float value_noise(float x, float y, std::uint32_t seed) { return value_noise3(x, y, 0.0f, seed); }

float value_noise3(float x, float y, float z, std::uint32_t seed) {
  // Floor, not a cast, picks the cell: -0.5 belongs to cell -1, where a cast would give 0.
  const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy),
             iz = static_cast<std::int32_t>(fz);
  const float tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
  auto plane = [&](std::int32_t zz) {
    const float a = lerp(lattice(ix, iy, zz, seed), lattice(ix + 1, iy, zz, seed), tx);
    const float b = lerp(lattice(ix, iy + 1, zz, seed), lattice(ix + 1, iy + 1, zz, seed), tx);
    return lerp(a, b, ty);
  };
  return lerp(plane(iz), plane(iz + 1), tz);
}

float fbm(float x, float y, int octaves, std::uint32_t seed, float gain) {
  return fbm3(x, y, 0.0f, octaves, seed, gain);
}

float fbm3(float x, float y, float z, int octaves, std::uint32_t seed, float gain) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed, so the layers are not copies of one pattern.
    sum += amp * value_noise3(x, y, z, seed + static_cast<std::uint32_t>(i) * 101u);
    norm += amp;
    amp *= gain;
    // The odd factor and offset keep octave lattices from lining up into visible grid seams.
    x = x * 2.03f + 17.1f;
    y = y * 2.03f + 5.3f;
    z = z * 2.03f + 11.7f;
  }
  // Dividing by the summed weights brings the result back to 0..1 for a positive gain; three
  // octaves at gain 0.5 weigh 1.75. At least one octave is needed.
  return sum / norm;
}

std::uint64_t Rng::next() {
  // Only the counter is kept and the mixing works on a copy, so equal starting states repeat the
  // same sequence.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 24 bits over 2^24 stay below 1.
float Rng::uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float e0, float e1, float v) {
  // The edges must differ; with e0 above e1 the curve falls instead of rising.
  const float t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace zephor::tools
