#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/raster.h"
#include "pictures/lettering.h"
#include "pictures/scenes.h"

namespace zephor::tools::pictures {
namespace {

// Magenta text sits on this for a long time, so it stays dim, cool and quiet: deep teal and
// blue only, nothing brighter than about a third of full scale. The ramps start above the text
// colour so that nothing here can be mistaken for it.
constexpr int kSky = 64, kSkyCount = 128;
constexpr int kFloor = 192, kFloorCount = 62;
constexpr int kHorizon = 128;
// Cross lines only in the rows between the text lines below the horizon (the text of line
// i covers rows 20i - 9 .. 20i + 2), their gaps growing toward the viewer.
constexpr int kCrossRows[] = {144, 148, 166, 190};
// The columns a line of 19 characters covers; the floor is dimmer behind them.
constexpr float kTextLeft = 46, kTextRight = 274;

}  // namespace

IndexedImage make_greetings_backdrop() {
  IndexedImage img;
  fill_ramp(img.palette, kSky, kSkyCount, {{0, 0, 2}, {1, 3, 8}, {3, 8, 14}, {6, 14, 19}, {12, 20, 24}});
  fill_ramp(img.palette, kFloor, kFloorCount, {{0, 1, 3}, {2, 6, 10}, {5, 14, 17}, {10, 22, 24}});

  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    for (int x = 0; x < IndexedImage::kWidth; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      if (y < kHorizon) {
        // A faint nebula thickening towards the horizon glow.
        const float neb = fbm(fx / 90.0f, fy / 60.0f, 6, 2024);
        const float wisps = 1.0f - std::abs(2 * fbm(fx / 50.0f + 9, fy / 35.0f, 5, 77) - 1);
        float t = 0.12f + 0.35f * smoothstep(0.35f, 0.8f, neb) * (0.5f + 0.5f * wisps);
        t += 0.45f * std::exp(-(kHorizon - fy) / 22.0f);
        const std::uint32_t hsh = static_cast<std::uint32_t>(x * 7331 + y * 91573) * 2654435761u;
        if ((hsh >> 23) < 2) t += 0.35f;
        img.at(x, y) = dither_ramp(kSky, kSkyCount, t, x, y);
      } else {
        // A perspective grid fading into the haze.
        const float depth = 40.0f / (fy - kHorizon + 0.5f);
        const float gx = (fx - 160.0f) * depth / 40.0f;
        // Lines into the distance, measured across the line on screen: far from the
        // centre they run nearly level and would be thinner than a pixel row, so they are
        // drawn at least a pixel wide and dimmer by as much, instead of as a staircase.
        const float n = std::round(gx);
        const float slant = std::sqrt(1 + n * n);  // the line through grid x n moves n pixels a row
        const float half_width = std::max(0.035f * depth, 0.05f) * 40.0f / depth / slant;
        const float drawn_width = std::max(half_width, 0.8f);
        const float across_line = std::abs(gx - n) * 40.0f / depth / slant;
        const float along = clamp01(1 - across_line / drawn_width) * (half_width / drawn_width);
        const bool across =
            std::find(std::begin(kCrossRows), std::end(kCrossRows), y) != std::end(kCrossRows);
        // Lines closer together than a few pixels would only shimmer; let them fade out instead.
        const float spacing = 40.0f / depth;
        // Behind the text the grid steps back to a little over a third of its light, easing
        // in over 16 px either side, so the letters read against it.
        const float outside = std::max(kTextLeft - fx, fx - kTextRight);
        const float behind_text = 1.0f - 0.62f * (1.0f - smoothstep(-8.0f, 8.0f, outside));
        const float line =
            std::max(along * smoothstep(2.0f, 7.0f, spacing), across ? 1.0f : 0.0f) * behind_text;
        const float fog = std::exp(-depth / 18.0f);
        const float t = 0.15f + 0.55f * line * fog + 0.3f * std::exp(-(fy - kHorizon) / 6.0f);
        img.at(x, y) = dither_ramp(kFloor, kFloorCount, t, x, y);
      }
    }
  }
  return img;
}

}  // namespace zephor::tools::pictures
