#include <algorithm>
#include <cmath>
#include <vector>

#include "common/raster.h"
#include "pictures/lettering.h"
#include "pictures/scenes.h"

namespace zephor::tools::pictures {
namespace {

// The title fades in by colour range, so each range is a layer of its own.
constexpr int kSky = 1, kSkyCount = 7;  // with 0: the landscape
constexpr std::uint8_t kNeon = 8;       // horizon, grid and rules
constexpr std::uint8_t kOutline = 9;    // lettering shadow, arrives with the letters
constexpr int kChrome = 10, kChromeCount = 7;

constexpr int kHorizon = 146;

// Brightness 0..1 of a chrome face at vertical position v (0 top, 1 bottom of the letter):
// a sky reflection above a dark horizon band, like polished metal under an open sky.
float chrome(Vec3 n, float v, Vec3 light) {
  const Vec3 r{2 * n.z * n.x, 2 * n.z * n.y, 2 * n.z * n.z - 1};  // view straight in, reflected
  const float e = (0.55f - v) * 1.5f - r.y * 0.9f;
  float t = e > 0 ? 1.0f - 0.55f * std::min(e, 1.0f) : 0.12f + 0.7f * std::min(-e, 1.0f);
  const float specular = std::pow(std::max(0.0f, dot(n, normalize({light.x, light.y, light.z + 1}))), 24.0f);
  const float diffuse = std::max(0.0f, dot(n, light));
  return clamp01(t * (0.55f + 0.45f * diffuse) + 0.6f * specular);
}

}  // namespace

IndexedImage make_title() {
  IndexedImage img;
  Palette& pal = img.palette;
  fill_ramp(pal, kSky, kSkyCount, {{3, 1, 10}, {10, 3, 22}, {24, 6, 30}, {44, 12, 32}, {60, 30, 26}});
  pal[kNeon] = {30, 58, 63};
  pal[kOutline] = {1, 1, 4};
  fill_ramp(pal, kChrome, kChromeCount, {{8, 9, 20}, {20, 28, 44}, {44, 50, 60}, {63, 63, 63}});

  constexpr int w = IndexedImage::kWidth, h = IndexedImage::kHeight;

  // Sky, setting sun, stars.
  for (int y = 0; y < kHorizon; ++y) {
    for (int x = 0; x < w; ++x) {
      const float v = static_cast<float>(y) / kHorizon;
      float t = std::pow(v, 1.6f) * 0.85f;
      const float dx = x - 160.0f, dy = y - 126.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      // Sun slices widen towards the horizon, the old synth-poster way.
      const bool slice = y > 104 && std::fmod(static_cast<float>(kHorizon - y), 9.0f) < (y - 104) / 9.0f;
      if (r < 50 && !slice) t = 0.8f + 0.2f * (1 - (y - 76) / 70.0f);
      else t += 0.25f * std::exp(-std::max(0.0f, r - 50) / 26.0f);
      std::uint8_t c = dither_ramp(kSky, kSkyCount, t, x, y);
      if (y < 96 && r > 58) {
        const std::uint32_t hsh = static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u;
        if ((hsh >> 22) < 3) c = static_cast<std::uint8_t>(kSky + 4 + (hsh >> 30) % 3);
      }
      img.at(x, y) = c;
    }
  }
  // Two mountain ranges: the far one hazy, the near one a black silhouette.
  for (int x = 0; x < w; ++x) {
    const float far_ridge = kHorizon - 12 - 30 * std::pow(fbm(x / 70.0f, 1.5f, 5, 11), 2.0f) * 2.2f;
    const float edge = std::abs(x - 160.0f) / 160.0f;
    const float near_ridge = kHorizon - 4 - 34 * edge * edge * (0.6f + fbm(x / 40.0f, 7.0f, 5, 23));
    for (int y = 0; y < kHorizon; ++y) {
      if (y >= near_ridge) img.at(x, y) = 0;
      else if (y >= far_ridge)
        img.at(x, y) = dither_ramp(kSky, kSkyCount, 0.18f + 0.1f * (y - far_ridge) / 30, x, y);
    }
  }
  // Ground: dark plain with the neon grid running to the vanishing point (160, kHorizon).
  // Cross lines lie at evenly spaced ground distances seen in perspective, so their gaps
  // grow by about half again from each to the next toward the viewer; the rays run from
  // the vanishing point to points evenly spaced along the bottom row.
  constexpr int kCrossRows[] = {148, 151, 155, 161, 169, 181, 199};
  constexpr int kRays = 5;              // either side of the middle one: 11 in all
  constexpr float kRaySpacing = 30.0f;  // along the bottom row
  const float bottom = static_cast<float>(h - 1 - kHorizon);
  for (int y = kHorizon; y < h; ++y) {
    const int below = y - kHorizon;
    const bool across =
        y == kHorizon || std::find(std::begin(kCrossRows), std::end(kCrossRows), y) != std::end(kCrossRows);
    for (int x = 0; x < w; ++x) {
      img.at(x, y) = dither_ramp(kSky, 2, 0.7f * (1 - below / 40.0f), x, y);
      if (across) img.at(x, y) = kNeon;
    }
    if (across) continue;
    // Each ray covers, in this row, the columns its centre line crosses between the row's
    // top and bottom edges, widened to about 2 px: one unbroken staircase, however shallow.
    const float half_width = 0.6f + 0.4f * static_cast<float>(below) / bottom;
    for (int k = -kRays; k <= kRays; ++k) {
      const float slope = kRaySpacing * static_cast<float>(k) / bottom;  // columns per row
      const float a = 160.0f + slope * (static_cast<float>(below) - 0.5f);
      const float b = 160.0f + slope * (static_cast<float>(below) + 0.5f);
      const float left = std::min(a, b) - half_width, right = std::max(a, b) + half_width;
      for (int x = std::max(0, static_cast<int>(std::floor(left))); x < w && x + 0.5f <= right; ++x)
        if (x + 0.5f >= left) img.at(x, y) = kNeon;
    }
  }

  // Lettering.
  const Vec3 light = normalize({-0.5f, -0.7f, 0.6f});
  const StrokeText group = StrokeText::centred("THE TARNWICK COLLECTIVE", 160, 14, 12, 1.3f, 1.2f);
  const StrokeText presents = StrokeText::centred("PRESENTS", 160, 36, 8, 1.0f, 1.0f);
  const StrokeText title = StrokeText::centred("ZEPHOR", 160, 58, 50, 5.5f, 3.5f);

  // Rules either side of "presents".
  for (int x = 40; x < 280; ++x) {
    if (x < 160 - presents.width() / 2 - 10 || x > 160 + presents.width() / 2 + 10) img.at(x, 40) = kNeon;
  }

  auto paint = [&](const StrokeText& text, int shadow) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float ds = text.distance(px - shadow, py - shadow);
        const float d = text.distance(px, py);
        if (d <= text.half_width()) {
          const float v = (py - text.top()) / text.height();
          img.at(x, y) = dither_ramp(kChrome, kChromeCount, chrome(text.normal(px, py), v, light), x, y);
        } else if (d <= text.half_width() + 1.2f || ds <= text.half_width()) {
          img.at(x, y) = kOutline;
        }
      }
    }
  };
  paint(group, 1);
  paint(presents, 1);
  paint(title, 4);
  return img;
}

}  // namespace zephor::tools::pictures
