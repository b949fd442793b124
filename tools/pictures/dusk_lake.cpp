#include <cmath>
#include <vector>

#include "common/raster.h"
#include "pictures/lettering.h"
#include "pictures/scenes.h"

namespace zephor::tools::pictures {
namespace {

// The sky ramp starts at colour 0, pure black: the night above the glow must be exactly the
// colour the starfield that follows this picture draws through.
constexpr int kSky = 0, kSkyCount = 16;
constexpr int kLand = 16, kLandCount = 16;

// Terrain height on a 1-unit grid, sampled bilinearly: the renderer marches thousands of steps
// per pixel, far too many to evaluate the fractal each time.
class Terrain {
 public:
  static constexpr int kSize = 1024;

  Terrain() : h_(static_cast<std::size_t>(kSize) * kSize) {
    for (int z = 0; z < kSize; ++z) {
      for (int x = 0; x < kSize; ++x) {
        const float wx = static_cast<float>(x) - kSize / 2.0f, wz = static_cast<float>(z);
        // Ridged noise for sharp crests, soft noise to vary their heights.
        const float ridge = 1.0f - std::abs(2.0f * fbm(wx / 160.0f, wz / 160.0f, 6, 71, 0.5f) - 1.0f);
        const float mass = fbm(wx / 300.0f, wz / 300.0f, 3, 5);
        float height = 150.0f * ridge * ridge * (0.3f + mass) - 30.0f;
        // A valley in front of the camera holds the lake.
        const float valley = std::exp(-(wx * wx) / (2 * 70.0f * 70.0f)) * std::exp(-wz / 380.0f);
        height -= 110.0f * valley;
        // Bays and spits along the waterline: the valley's smooth walls alone meet the
        // lake in one long straight shore.
        const float shore = 1.0f - smoothstep(10.0f, 40.0f, std::abs(height));
        height += shore * 22.0f * (fbm(wx / 45.0f, wz / 45.0f, 4, 6161) - 0.5f);
        h_[static_cast<std::size_t>(z) * kSize + x] = height;
      }
    }
  }

  float at(float wx, float wz) const {
    const float gx = wx + kSize / 2.0f, gz = wz;
    if (gx < 0 || gz < 0 || gx >= kSize - 1 || gz >= kSize - 1) return -100.0f;
    const int ix = static_cast<int>(gx), iz = static_cast<int>(gz);
    const float fx = gx - ix, fz = gz - iz;
    const float* row = &h_[static_cast<std::size_t>(iz) * kSize + ix];
    const float a = row[0] + (row[1] - row[0]) * fx;
    const float b = row[kSize] + (row[kSize + 1] - row[kSize]) * fx;
    return a + (b - a) * fz;
  }

  Vec3 normal(float wx, float wz) const {
    return normalize({at(wx - 1, wz) - at(wx + 1, wz), 2.0f, at(wx, wz - 1) - at(wx, wz + 1)});
  }

 private:
  std::vector<float> h_;
};

constexpr float kWater = 0.0f;
constexpr float kFar = 900.0f;
// Elevation (ray y over its length) above which the sky is night.
constexpr float kNightElev = 0.23f;
// Reflected sky this dim or dimmer turns to night.
constexpr float kWaterNight = 0.32f;

// Rock and scree finer than the terrain grid.  Near the camera one grid cell covers many
// pixels, and the bilinear surface alone gives flat facets, whose even brightness the ordered
// dither turns into regular dots, and shorelines cut straight across each cell.
float detail(float x, float z) {
  return 7.0f * (fbm(x / 14.0f, z / 14.0f, 3, 2323) - 0.5f) +
         2.0f * (fbm(x / 3.0f, z / 3.0f, 2, 4545) - 0.5f);
}

// The detail matters where the ground meets the water; far from it the march skips it.
float ground_at(const Terrain& land, float x, float z) {
  const float g = land.at(x, z);
  const float near_water = 1.0f - smoothstep(4.0f, 14.0f, std::abs(g));
  return near_water > 0 ? g + near_water * detail(x, z) : g;
}

struct Hit {
  bool land = false;
  float t = 0;  // brightness on the hit's ramp
};

Vec3 sun_dir() { return normalize({0.3f, 0.165f, 1.0f}); }

float sky_brightness(Vec3 d) {
  const Vec3 s = sun_dir();
  const float elev = std::max(0.0f, d.y);
  // The glow hugs the ridges and is gone well above them, leaving the upper sky plain night.
  const float rise = std::min(1.0f, elev / kNightElev);
  float t = 0.9f * (1.0f - std::pow(rise, 2.2f));
  const float to_sun = std::acos(std::min(1.0f, dot(d, s)));
  t += 0.45f * std::exp(-to_sun / 0.07f) + 0.16f * std::exp(-to_sun / 0.22f);
  // Long thin clouds lit from below near the sun, dark against the glow elsewhere.
  if (d.y > 0.02f) {
    const float u = d.x / d.y, v = 1.0f / d.y;
    const float cloud =
        smoothstep(0.55f, 0.8f, fbm(u * 0.9f, v * 0.06f, 5, 404)) * smoothstep(0.02f, 0.08f, d.y);
    const float lit = std::exp(-to_sun / 0.25f);
    t = t * (1 - cloud * 0.6f) + cloud * 0.6f * (0.25f * t + 0.7f * lit);
  }
  // Cut the halo's tail off too: any faint remainder would dither into the night.
  t *= 1.0f - smoothstep(0.85f * kNightElev, 1.1f * kNightElev, elev);
  if (to_sun < 0.035f) t = 1.0f;
  return clamp01(t);
}

Hit trace(const Terrain& land, Vec3 o, Vec3 d, bool reflected) {
  float t = 0.5f;
  while (t < kFar) {
    const float px = o.x + d.x * t, py = o.y + d.y * t, pz = o.z + d.z * t;
    const float ground = ground_at(land, px, pz);
    if (!reflected && py < kWater && ground < kWater) {
      // Water: mirror the ray, ruffled a little, and darken what it sees.
      const float back = (kWater - py) / d.y;  // step back to the surface
      const float sx = px + d.x * back, sz = pz + d.z * back;
      const float ripple = fbm(sx / 3.0f, sz / 1.2f, 3, 919) - 0.5f;
      Vec3 r = normalize({d.x + ripple * 0.03f, -d.y * (1.0f + ripple * 0.6f), d.z});
      Hit hit = trace(land, {sx, kWater + 0.01f, sz}, r, true);
      const float dist = t + back;
      hit.t *= 0.78f - 0.1f * std::exp(-dist / 120.0f);
      // Water shows a dimmed sky whose dusk fades out sooner, so the night it mirrors
      // near the viewer is as black as the night above.
      if (!hit.land) hit.t = clamp01((hit.t - kWaterNight) / (1.0f - kWaterNight));
      return hit;
    }
    if (py < ground) {
      const Vec3 flat = land.normal(px, pz);
      const float bx = detail(px + 0.5f, pz) - detail(px - 0.5f, pz);
      const float bz = detail(px, pz + 0.5f) - detail(px, pz - 0.5f);
      const Vec3 n = normalize({flat.x - 1.2f * bx, flat.y, flat.z - 1.2f * bz});
      const Vec3 s = sun_dir();
      const float diffuse = std::max(0.0f, dot(n, s));
      const float sky = 0.5f + 0.5f * n.y;
      // Strata: bands of lighter and darker rock, a little tilted, across each face.
      const float strata = 0.72f + 0.56f * fbm(px / 7.0f + pz / 11.0f, py / 1.8f, 3, 777);
      float b = (0.02f + 0.12f * sky + 1.2f * diffuse * diffuse) * strata;
      const float fog = 1.0f - std::exp(-t / 520.0f);
      b = b + (0.62f - b) * fog;
      return {true, clamp01(b)};
    }
    t += std::max(0.4f, t * 0.006f);
  }
  return {false, sky_brightness(d)};
}

}  // namespace

IndexedImage make_dusk_lake() {
  IndexedImage img;
  fill_ramp(img.palette, kSky, kSkyCount,
            {{0, 0, 0},
             {3, 2, 12},
             {8, 4, 22},
             {20, 8, 30},
             {38, 12, 32},
             {54, 20, 28},
             {62, 36, 20},
             {63, 54, 32},
             {63, 63, 54}});
  fill_ramp(img.palette, kLand, kLandCount,
            {{1, 0, 3}, {8, 3, 12}, {20, 8, 22}, {34, 14, 28}, {48, 24, 30}, {58, 38, 30}, {63, 54, 40}});

  const Terrain land;
  const Vec3 eye{0.0f, 14.0f, 0.0f};
  // A wide view leaves room for night above the ridges and tilts the near water to mirror it.
  constexpr float kFocal = 250.0f;
  constexpr float kHorizonRow = 114.0f;  // below centre: more sky, the sunset is the subject
  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    for (int x = 0; x < IndexedImage::kWidth; ++x) {
      const Vec3 d = normalize({(x + 0.5f - 160.0f) / kFocal, (kHorizonRow - y - 0.5f) / kFocal, 1.0f});
      const Hit hit = trace(land, eye, d, false);
      img.at(x, y) =
          hit.land ? dither_ramp(kLand, kLandCount, hit.t, x, y) : dither_ramp(kSky, kSkyCount, hit.t, x, y);
    }
  }
  return img;
}

}  // namespace zephor::tools::pictures
