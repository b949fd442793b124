/*
 * Turns text into line segments on a letter grid six units high, then answers for a point in the
 * picture how far the nearest stroke is and which way the bevelled surface faces. The StrokeText
 * constructor scales the glyph polylines once into segments_; normal samples relief, which in turn
 * calls distance, and that scans the whole list. The constructor and layout_width must advance
 * alike, or centred text drifts off its centre.
 */
#include "pictures/lettering.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zephor::tools::pictures {
namespace {

// Grid y runs downwards from 0 at the top to 6 at the foot: L drops from (0, 0) to (0, 6), then
// runs right to (4, 6).
struct Glyph {
  float width;                            // in grid units; strokes lie within 0..width
  std::vector<std::vector<float>> lines;  // polylines as x,y,x,y,...
};

// A squared-off, chamfered face: it reads as "tech" at any size and keeps counters open even
// when the strokes get fat.
const std::map<char, Glyph>& glyphs() {
  static const std::map<char, Glyph> g = {
      {'A', {4, {{0, 6, 0, 1, 1, 0, 3, 0, 4, 1, 4, 6}, {0, 3.4f, 4, 3.4f}}}},
      {'C', {4, {{4, 0, 1, 0, 0, 1, 0, 5, 1, 6, 4, 6}}}},
      {'E', {4, {{4, 0, 0, 0, 0, 6, 4, 6}, {0, 3, 3, 3}}}},
      {'H', {4, {{0, 0, 0, 6}, {4, 0, 4, 6}, {0, 3, 4, 3}}}},
      {'I', {0, {{0, 0, 0, 6}}}},
      {'K', {4, {{0, 0, 0, 6}, {0, 3, 1.5f, 3, 4, 0}, {1.5f, 3, 4, 6}}}},
      {'L', {4, {{0, 0, 0, 6, 4, 6}}}},
      {'N', {4, {{0, 6, 0, 0, 4, 6, 4, 0}}}},
      {'O', {4, {{1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0}}}},
      {'P', {4, {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2.2f, 3, 3.2f, 0, 3.2f}}}},
      {'R', {4, {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2.2f, 3, 3.2f, 0, 3.2f}, {2.4f, 3.2f, 4, 4.8f, 4, 6}}}},
      {'S', {4, {{4, 0, 1, 0, 0, 1, 0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 3, 6, 0, 6}}}},
      {'T', {4, {{0, 0, 4, 0}, {2, 0, 2, 6}}}},
      {'V', {4, {{0, 0, 0, 4, 2, 6, 4, 4, 4, 0}}}},
      {'W', {5, {{0, 0, 0, 5, 1, 6, 2.5f, 4.5f, 4, 6, 5, 5, 5, 0}, {2.5f, 4.5f, 2.5f, 2.5f}}}},
      {'Z', {4, {{0, 0, 4, 0, 4, 1, 0, 5, 0, 6, 4, 6}}}},
  };
  return g;
}

float segment_distance(const Segment& s, float px, float py) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float len2 = dx * dx + dy * dy;
  // A zero-length segment counts as its start point, avoiding a division by zero. The clamp below
  // keeps the nearest point between the ends, which gives strokes round caps.
  float t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

constexpr float kGap = 1.7f;  // space between letters, in grid units
constexpr float kWordGap = 2.6f;

float layout_width(std::string_view text, float unit) {
  float w = 0;
  for (char c : text) {
    const auto it = glyphs().find(c);
    w += (it == glyphs().end() ? kWordGap : it->second.width + kGap) * unit;
  }
  // Takes off the last letter's trailing gap: HI is 4 + 1.7 + 0 + 1.7 - 1.7 = 5.7 units.
  return text.empty() ? 0 : w - kGap * unit;
}

}  // namespace

Vec3 normalize(Vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

StrokeText::StrokeText(std::string_view text, float x, float y, float height, float half_width, float bevel)
    : half_width_(half_width), bevel_(bevel), top_(y), height_(height) {
  const float unit = height / 6.0f;
  float pen = x;
  for (char c : text) {
    const auto it = glyphs().find(c);
    if (it == glyphs().end()) {
      pen += kWordGap * unit;
      continue;
    }
    for (const auto& line : it->second.lines) {
      // Moves on one point at a time, so neighbouring segments share an end; six floats give
      // segments at i = 0 and 2.
      for (std::size_t i = 0; i + 3 < line.size(); i += 2) {
        segments_.push_back(
            {pen + line[i] * unit, y + line[i + 1] * unit, pen + line[i + 2] * unit, y + line[i + 3] * unit});
      }
    }
    pen += (it->second.width + kGap) * unit;
  }
  width_ = layout_width(text, unit);
}

StrokeText StrokeText::centred(std::string_view text, float centre_x, float y, float height, float half_width,
                               float bevel) {
  const float w = layout_width(text, height / 6.0f);
  return StrokeText(text, centre_x - w / 2, y, height, half_width, bevel);
}

float StrokeText::distance(float x, float y) const {
  float d = 1e9f;
  for (const Segment& s : segments_) d = std::min(d, segment_distance(s, x, y));
  return d;
}

float StrokeText::relief(float x, float y) const {
  // With half_width 5 and bevel 4, distance 5 gives 0, 3 gives 0.5, and 1 or less the flat top.
  const float r = (half_width_ - distance(x, y)) / bevel_;
  return std::clamp(r, 0.0f, 1.0f);
}

// Relief falls towards the stroke's edge, so the negated gradient leans outwards; on the flat top
// it is zero and the normal is (0, 0, 1).
Vec3 StrokeText::normal(float x, float y) const {
  constexpr float e = 0.5f;
  const float gx = (relief(x + e, y) - relief(x - e, y)) / (2 * e);
  const float gy = (relief(x, y + e) - relief(x, y - e)) / (2 * e);
  // The slope scale sets how steep the bevel looks; about 45 degrees at its middle.
  const float k = bevel_;
  return normalize({-gx * k, -gy * k, 1.0f});
}

}  // namespace zephor::tools::pictures
