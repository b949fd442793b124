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
  // Ground: dark plain with the neon grid running to the vanishing point. Ground distance
  // gz = 24 / rows below the horizon; cross lines lie every half unit near the viewer and
  // every 1, 2, 4 ... units farther off, wherever the half-unit ones would come closer than
  // four rows, so the foreground has its lines and the haze is not filled with them.
  auto cross_line_between = [](float far_gz, float near_gz) {  // a drawn line in (near, far]?
    for (float g = std::ceil(near_gz * 2 + 1e-4f) / 2; g <= far_gz; g += 0.5f) {
      float step = 0.5f;
      while (24.0f * step / (g * g) < 4.0f) step *= 2;
      if (std::fmod(g, step) < 1e-4f) return true;
    }
    return false;
  };
  std::vector<int> cross_rows;
  for (int y = kHorizon + 8; y < h; ++y)
    if (cross_line_between(24.0f / static_cast<float>(y - kHorizon + 1),
                           24.0f / static_cast<float>(y - kHorizon + 2)))
      cross_rows.push_back(y);
  for (int y = kHorizon; y < h; ++y) {
    const float depth = 1.0f / static_cast<float>(y - kHorizon + 1);
    const bool across = std::find(cross_rows.begin(), cross_rows.end(), y) != cross_rows.end();
    for (int x = 0; x < w; ++x) {
      img.at(x, y) = dither_ramp(kSky, 2, 0.7f * (1 - (y - kHorizon) / 40.0f), x, y);
      const float gx = (x - 160.0f) * depth;  // ground x of this pixel, in grid units
      const float cell = 2.2f;
      // Line k into the distance moves 2.2 k pixels a row: it is drawn as wide as that, so it
      // runs as one unbroken staircase, and only where its runs are at most a quarter of the
      // gap to the next line; nearer the horizon it would merge with them into dashed rows.
      // It starts on the first cross line where it may, so no step of it floats alone.
      const float k = std::round(gx / cell);
      const int rows_below = y - kHorizon + 1;
      const auto start = std::find_if(cross_rows.begin(), cross_rows.end(), [&](int r) {
        return std::abs(k) * 4 <= static_cast<float>(r - kHorizon + 1);
      });
      const bool vertical = std::abs(gx / cell - k) * cell < depth * std::max(1.1f, 1.1f * std::abs(k)) &&
                            (k == 0 || (start != cross_rows.end() && y > *start)) && rows_below > 0;
      if (y == kHorizon || vertical || across) img.at(x, y) = kNeon;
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
