#pragma once

#include <string_view>
#include <vector>

// Big display lettering for the scene pictures. Letters are skeletons of straight strokes on a
// 4x6 grid; a pixel's distance to the skeleton gives both the ink and the bevel, so the same
// letters work as thin captions and as chunky chrome logos.
namespace zephor::tools::pictures {

struct Segment {
  float x0, y0, x1, y1;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

Vec3 normalize(Vec3 v);
float dot(Vec3 a, Vec3 b);

class StrokeText {
 public:
  // Lays text out with its top-left corner at (x, y), letters `height` pixels tall.
  StrokeText(std::string_view text, float x, float y, float height, float half_width, float bevel);

  // Same, but centred horizontally on centre_x.
  static StrokeText centred(std::string_view text, float centre_x, float y, float height, float half_width,
                            float bevel);

  // Distance from a point to the nearest stroke centre line.
  float distance(float x, float y) const;
  bool inked(float x, float y) const { return distance(x, y) <= half_width_; }

  // Bevel height: 0 at the outline rising to 1 on the flat face.
  float relief(float x, float y) const;
  // Surface normal of the bevelled letter (z points out of the screen, y down).
  Vec3 normal(float x, float y) const;

  float width() const { return width_; }
  float top() const { return top_; }
  float height() const { return height_; }
  float half_width() const { return half_width_; }

 private:
  std::vector<Segment> segments_;
  float half_width_;
  float bevel_;
  float width_ = 0;
  float top_;
  float height_;
};

}  // namespace zephor::tools::pictures
