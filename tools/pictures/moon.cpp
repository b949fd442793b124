/*
 * Paints two shaded spheres into one indexed image: a large cratered disc and a small cloudy one,
 * lit by the same direction vector. Craters are scattered once as points on the unit sphere; for
 * each pixel of the large disc, the height field they form is sampled around the surface normal,
 * and its slope bends that normal before lighting. The small disc skips the relief and varies only
 * its brightness with noise. Both end in a dithered palette ramp, so the ramps must be filled with
 * the same ranges the pixels use.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/raster.h"
#include "pictures/lettering.h"
#include "pictures/scenes.h"

namespace zephor::tools::pictures {
namespace {

// The ranges sit end to end, 1..24 and 25..31, leaving colour 0 to the background; a longer first
// ramp must push the second one up.
constexpr int kMoon = 1, kMoonCount = 24;
constexpr int kEarth = 25, kEarthCount = 7;

struct Crater {
  Vec3 centre;   // on the unit sphere
  float radius;  // angular
  float depth;
};

// The seed is fixed, so the layout repeats on each run; adding or reordering draws from the
// generator moves the craters.
std::vector<Crater> scatter_craters() {
  Rng rng(0x5EEDu);
  std::vector<Crater> craters;
  for (int i = 0; i < 170; ++i) {
    const float z = rng.range(-1.0f, 0.2f);  // mostly the visible hemisphere (z towards us is negative)
    const float a = rng.range(0.0f, 6.2831853f);
    const float s = std::sqrt(1 - z * z);
    // Many small craters, few large ones.
    const float size = 0.02f + 0.2f * std::pow(rng.uniform(), 7.0f);
    craters.push_back({{s * std::cos(a), s * std::sin(a), z}, size, rng.range(0.6f, 1.0f)});
  }
  return craters;
}

float surface_height(Vec3 n, const std::vector<Crater>& craters) {
  float h = 0.015f * fbm3(n.x * 14, n.y * 14, n.z * 14, 4, 41);
  for (const Crater& c : craters) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    const float ang = std::acos(std::clamp(dot(n, c.centre), -1.0f, 1.0f));
    const float u = ang / c.radius;
    if (u > 2.0f) continue;
    const float rim = 0.25f * c.radius * c.depth;
    // Both branches equal rim at u = 1, so the crest has no step; by u = 2 the outer one has
    // decayed to exp(-9) of it, which hides the cutoff.
    if (u < 1.0f) h += -c.radius * c.depth * 0.5f * (1 - u * u) + rim * u * u * u * u;
    else h += rim * std::exp(-std::pow((u - 1) * 3.0f, 2.0f));
  }
  return h;
}

}  // namespace

IndexedImage make_moon() {
  IndexedImage img;
  fill_ramp(img.palette, kMoon, kMoonCount,
            {{1, 1, 1}, {8, 8, 9}, {22, 21, 21}, {38, 36, 34}, {52, 50, 46}, {62, 61, 57}});
  fill_ramp(img.palette, kEarth, kEarthCount, {{1, 2, 5}, {4, 10, 26}, {14, 32, 52}, {40, 54, 63}});

  const auto craters = scatter_craters();
  const Vec3 light = normalize({-0.85f, -0.35f, -0.35f});
  const float cx = 200.0f, cy = 106.0f, radius = 86.0f;

  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    for (int x = 0; x < IndexedImage::kWidth; ++x) {
      const float dx = (x + 0.5f - cx) / radius, dy = (y + 0.5f - cy) / radius;
      const float r2 = dx * dx + dy * dy;
      // Also keeps the square root below real.
      if (r2 >= 1) continue;
      const Vec3 n{dx, dy, -std::sqrt(1 - r2)};
      // Tilt the normal against the slope of the cratered surface, so a bowl's far wall faces
      // the sun and its near wall falls into shadow.
      const Vec3 t1 = normalize({n.z, 0, -n.x});
      const Vec3 t2{n.y * t1.z - n.z * t1.y, n.z * t1.x - n.x * t1.z, n.x * t1.y - n.y * t1.x};
      constexpr float e = 0.004f;
      auto offset = [&](Vec3 t, float k) { return normalize({n.x + t.x * k, n.y + t.y * k, n.z + t.z * k}); };
      const float h1 = surface_height(offset(t1, e), craters) - surface_height(offset(t1, -e), craters);
      const float h2 = surface_height(offset(t2, e), craters) - surface_height(offset(t2, -e), craters);
      constexpr float kSteep = 12.0f;
      // Central difference over 2e; the net slope gain is 1.2.
      const float g1 = h1 / (2 * e) * kSteep * 0.1f, g2 = h2 / (2 * e) * kSteep * 0.1f;
      const Vec3 bent =
          normalize({n.x - g1 * t1.x - g2 * t2.x, n.y - g1 * t1.y - g2 * t2.y, n.z - g1 * t1.z - g2 * t2.z});
      // Dark lava plains in broad patches.
      const float maria = smoothstep(0.5f, 0.62f, fbm3(n.x * 1.6f + 3, n.y * 1.6f, n.z * 1.6f, 4, 808));
      const float albedo = 0.95f - 0.35f * maria;
      const float diffuse = std::max(0.0f, dot(bent, light));
      const float t = albedo * std::pow(diffuse, 0.9f);
      img.at(x, y) = dither_ramp(kMoon, kMoonCount, t, x, y);
    }
  }

  // A blue world hanging behind, a thin crescent catching the same sun.
  const float ex = 58.0f, ey = 48.0f, er = 24.0f;
  for (int y = static_cast<int>(ey - er); y <= static_cast<int>(ey + er); ++y) {
    for (int x = static_cast<int>(ex - er); x <= static_cast<int>(ex + er); ++x) {
      const float dx = (x + 0.5f - ex) / er, dy = (y + 0.5f - ey) / er;
      const float r2 = dx * dx + dy * dy;
      if (r2 >= 1) continue;
      const Vec3 n{dx, dy, -std::sqrt(1 - r2)};
      const float cloud = smoothstep(0.45f, 0.7f, fbm3(n.x * 3, n.y * 6, n.z * 3, 5, 1234));
      const float diffuse = std::max(0.0f, dot(n, light));
      const float t = (0.55f + 0.45f * cloud) * diffuse;
      img.at(x, y) = dither_ramp(kEarth, kEarthCount, t, x, y);
    }
  }
  return img;
}

}  // namespace zephor::tools::pictures
