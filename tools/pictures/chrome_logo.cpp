#include <algorithm>
#include <cmath>

#include "common/raster.h"
#include "pictures/lettering.h"
#include "pictures/scenes.h"

namespace zephor::tools::pictures {
namespace {

// Chrome reflects a world split in two: blue sky above the horizon, warm desert below. Each half
// has its own ramp, so the hard horizon line across the letters comes out crisp.
constexpr int kSky = 1, kSkyCount = 16;
constexpr int kGround = 17, kGroundCount = 15;

std::uint8_t chrome(Vec3 n, float v, Vec3 light, int x, int y) {
  const Vec3 r{2 * n.z * n.x, 2 * n.z * n.y, 2 * n.z * n.z - 1};
  const float e = (0.56f - v) * 1.4f - r.y * 1.1f;
  const float specular = std::pow(std::max(0.0f, dot(n, normalize({light.x, light.y, light.z + 1}))), 30.0f);
  if (e >= 0) {
    // Sky: bright just above the horizon, deepening upwards.
    return dither_ramp(kSky, kSkyCount, clamp01(0.95f - 0.8f * std::min(e, 1.0f) + specular), x, y);
  }
  // Ground: dark at the horizon, lighter towards the viewer.
  return dither_ramp(kGround, kGroundCount, clamp01(0.1f + 0.9f * std::min(-e * 1.3f, 1.0f) + specular), x,
                     y);
}

// A four-pointed glint.
void sparkle(IndexedImage& img, int cx, int cy, int arm) {
  for (int i = -arm; i <= arm; ++i) {
    const float fall = 1.0f - static_cast<float>(std::abs(i)) / (arm + 1);
    for (auto [x, y] : {std::pair{cx + i, cy}, std::pair{cx, cy + i}}) {
      if (x >= 0 && y >= 0 && x < IndexedImage::kWidth && y < IndexedImage::kHeight) {
        // Brighten only: a glint never darkens sky chrome it lands on.
        const auto glint = static_cast<std::uint8_t>(kSky + std::lround((kSkyCount - 1) * fall));
        const std::uint8_t under = img.at(x, y);
        img.at(x, y) = under < kGround ? std::max(under, glint) : glint;
      }
    }
  }
}

}  // namespace

IndexedImage make_chrome_logo() {
  IndexedImage img;
  fill_ramp(img.palette, kSky, kSkyCount,
            {{2, 3, 10}, {6, 14, 34}, {18, 34, 56}, {40, 52, 63}, {63, 63, 63}});
  fill_ramp(img.palette, kGround, kGroundCount,
            {{3, 1, 1}, {18, 8, 2}, {40, 22, 6}, {56, 40, 18}, {63, 58, 40}});

  const Vec3 light = normalize({-0.5f, -0.7f, 0.6f});
  const StrokeText name = StrokeText::centred("TARNWICK", 160, 58, 44, 5.0f, 4.0f);
  const StrokeText sub = StrokeText::centred("COLLECTIVE", 160, 118, 18, 2.2f, 2.0f);

  // A chrome band swung round the lettering, drawn first so the letters sit in front of it.
  const float ax = 152.0f, ay = 50.0f, tilt = -0.08f, band = 3.0f;
  for (int y = 0; y < IndexedImage::kHeight; ++y) {
    for (int x = 0; x < IndexedImage::kWidth; ++x) {
      const float px = x + 0.5f - 160.0f, py = y + 0.5f - 100.0f;
      const float qx = px * std::cos(tilt) + py * std::sin(tilt);
      const float qy = -px * std::sin(tilt) + py * std::cos(tilt);
      // Distance to the ellipse, close enough for a thin band.
      const float k = std::sqrt((qx / ax) * (qx / ax) + (qy / ay) * (qy / ay));
      const float grad = std::sqrt((qx / (ax * ax)) * (qx / (ax * ax)) + (qy / (ay * ay)) * (qy / (ay * ay)));
      const float d = (k - 1) * k / std::max(grad, 1e-6f);
      if (std::abs(d) > band) continue;
      // A round tube: the normal turns across its width.
      const float s = d / band;
      const float gx = qx / (ax * ax), gy = qy / (ay * ay);
      const float gl = std::sqrt(gx * gx + gy * gy);
      const float ox = (gx * std::cos(tilt) - gy * std::sin(tilt)) / gl,
                  oy = (gx * std::sin(tilt) + gy * std::cos(tilt)) / gl;
      const Vec3 n = normalize({ox * s, oy * s, std::sqrt(std::max(0.0f, 1 - s * s))});
      img.at(x, y) = chrome(n, 0.5f, light, x, y);
    }
  }

  for (const StrokeText* text : {&name, &sub}) {
    for (int y = 0; y < IndexedImage::kHeight; ++y) {
      for (int x = 0; x < IndexedImage::kWidth; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float d = text->distance(px, py);
        if (d <= text->half_width()) {
          img.at(x, y) = chrome(text->normal(px, py), (py - text->top()) / text->height(), light, x, y);
        } else if (d <= text->half_width() + 2.0f) {
          img.at(x, y) = 0;  // a black keyline lifts the letters off the band
        }
      }
    }
  }

  sparkle(img, 30, 60, 7);
  sparkle(img, 271, 101, 5);
  sparkle(img, 262, 136, 4);
  return img;
}

}  // namespace zephor::tools::pictures
