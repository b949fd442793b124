#include <cmath>

#include "common/raster.h"
#include "pictures/lettering.h"
#include "pictures/scenes.h"

namespace zephor::tools::pictures {
namespace {

constexpr int kPlanet = 1, kPlanetCount = 19;
constexpr int kRing = 20, kRingCount = 12;

constexpr float kRadius = 56.0f;
constexpr float kRingInner = 1.32f * kRadius, kRingOuter = 2.3f * kRadius;

// Ring density across its width: bands of ice with a clear gap a third of the way out.
float ring_density(float r) {
  const float u = (r - kRingInner) / (kRingOuter - kRingInner);
  if (u < 0 || u > 1) return 0;
  float d = 0.55f + 0.25f * std::sin(u * 38.0f) * std::sin(u * 9.0f + 1.0f) +
            0.25f * (fbm(u * 60.0f, 0.5f, 3, 77) - 0.5f);
  d *= smoothstep(0.0f, 0.08f, u) * (1.0f - smoothstep(0.85f, 1.0f, u));
  d *= 1.0f - 0.95f * std::exp(-std::pow((u - 0.62f) / 0.025f, 2.0f));
  return clamp01(d);
}

// How much of the sun a point sees past the planet at the origin: 0 deep in its shadow, 1 in
// full light.  The edge is a soft penumbra a few pixels wide; a hard one, crossing the ring
// almost level, reads as a seam in the picture rather than as a shadow.
float sunlight_past_planet(Vec3 p, Vec3 dir) {
  const float b = dot(p, dir);
  if (b >= 0) return 1.0f;                                          // the planet lies away from the sun
  const float miss = std::sqrt(std::max(0.0f, dot(p, p) - b * b));  // closest approach of the ray
  return smoothstep(kRadius - 8.0f, kRadius + 8.0f, miss);
}

}  // namespace

IndexedImage make_ringed_planet() {
  IndexedImage img;
  fill_ramp(img.palette, kPlanet, kPlanetCount,
            {{1, 1, 2}, {10, 4, 6}, {26, 12, 8}, {44, 26, 12}, {58, 44, 26}, {63, 58, 44}});
  fill_ramp(img.palette, kRing, kRingCount,
            {{2, 2, 4}, {14, 13, 16}, {32, 30, 30}, {50, 46, 40}, {62, 60, 54}});

  // Orthographic view down +z with y down; the ring plane's normal is the planet's axis.
  const Vec3 axis = normalize({0.28f, -1.0f, -0.32f});
  const Vec3 light = normalize({-0.75f, -0.45f, -0.5f});  // towards the sun
  const float cx = 160.0f, cy = 100.0f;

  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    for (int x = 0; x < IndexedImage::kWidth; ++x) {
      const float px = x + 0.5f - cx, py = y + 0.5f - cy;
      const float r2 = px * px + py * py;
      const bool on_planet = r2 < kRadius * kRadius;
      const float planet_z = on_planet ? -std::sqrt(kRadius * kRadius - r2) : 1e9f;

      // Where the ring plane crosses this pixel's line of sight.
      const float ring_z = -(axis.x * px + axis.y * py) / axis.z;
      const Vec3 rp{px, py, ring_z};
      const float density = ring_density(std::sqrt(dot(rp, rp)));
      const bool ring_in_front = density > 0.04f && ring_z < planet_z;

      if (ring_in_front) {
        float lit = std::abs(dot(axis, light)) * 0.6f + 0.4f;
        lit *= 0.08f + 0.92f * sunlight_past_planet(rp, light);
        const float t = density * lit;
        // Thin parts of the ring let the planet show through.
        if (!on_planet || density > 0.35f) {
          img.at(x, y) = dither_ramp(kRing, kRingCount, t, x, y);
          continue;
        }
      }
      if (!on_planet) continue;  // colour 0: open space for the stars

      const Vec3 p{px, py, planet_z};
      const Vec3 n = normalize(p);
      const float diffuse = std::max(0.0f, dot(n, light));
      const float lat = dot(n, axis);
      const float swirl = fbm(lat * 6.0f, n.x * 2.0f + n.z * 2.0f, 4, 313) - 0.5f;
      const float bands = 0.5f + 0.5f * std::sin(lat * 22.0f + swirl * 3.0f) * std::cos(lat * 7.0f);
      const float albedo = 0.6f + 0.4f * bands;
      // The rings cast their shadow as a striped band across the globe.
      float shade = 1.0f;
      const float s = -dot(p, axis) / dot(light, axis);
      if (s > 0) {
        const Vec3 q{p.x + light.x * s, p.y + light.y * s, p.z + light.z * s};
        shade -= 0.8f * ring_density(std::sqrt(dot(q, q)));
      }
      const float t = albedo * (0.02f + std::pow(diffuse, 0.8f)) * shade;
      img.at(x, y) = dither_ramp(kPlanet, kPlanetCount, t, x, y);
    }
  }

  // A small moon further out, lit from the same side.
  const float mx = 262.0f, my = 38.0f, mr = 9.0f;
  for (int y = static_cast<int>(my - mr); y <= static_cast<int>(my + mr); ++y) {
    for (int x = static_cast<int>(mx - mr); x <= static_cast<int>(mx + mr); ++x) {
      const float dx = (x + 0.5f - mx) / mr, dy = (y + 0.5f - my) / mr;
      if (dx * dx + dy * dy >= 1) continue;
      const Vec3 n{dx, dy, -std::sqrt(1 - dx * dx - dy * dy)};
      const float t = 0.75f * std::max(0.0f, dot(n, light)) * (0.8f + 0.2f * fbm(dx * 3, dy * 3, 3, 9));
      img.at(x, y) = dither_ramp(kPlanet, kPlanetCount, t, x, y);
    }
  }
  return img;
}

}  // namespace zephor::tools::pictures
