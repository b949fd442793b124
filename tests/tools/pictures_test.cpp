#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/pcx_reader.h"

namespace {

using zephor::tools::decode_pcx;
using zephor::tools::DecodedPcx;
using zephor::tools::read_binary_file;

std::optional<DecodedPcx> load(const std::string& name) {
  const auto bytes = read_binary_file(std::filesystem::path(ZEPHOR_DATA_DIR) / name);
  std::string why;
  auto pcx = decode_pcx(bytes, &why);
  EXPECT_TRUE(pcx) << name << ": " << why;
  return pcx;
}

struct Scene {
  const char* file;
  int highest;                 // pixels use colours 0..highest
  bool stars_behind;           // colour 0 is the see-through black the starfield needs
  int min_black_percent = 25;  // share of pixels the stars can show through, when stars_behind
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.file; }

class ScenePicture : public ::testing::TestWithParam<Scene> {};

TEST_P(ScenePicture, IsAVersion5PictureWithinItsColours) {
  const Scene s = GetParam();
  const auto pcx = load(s.file);
  ASSERT_TRUE(pcx);
  EXPECT_EQ(pcx->info.version, 5);
  EXPECT_TRUE(pcx->info.has_palette_marker);
  EXPECT_FALSE(pcx->info.run_crosses_line);
  int highest = 0;
  for (std::uint8_t p : pcx->image.pixels) highest = std::max<int>(highest, p);
  EXPECT_LE(highest, s.highest);
  if (s.stars_behind) {
    EXPECT_EQ(pcx->image.palette[0], (zephor::tools::Rgb6{0, 0, 0}));
    const auto blacks = std::count(pcx->image.pixels.begin(), pcx->image.pixels.end(), 0);
    EXPECT_GT(blacks * 100, static_cast<long>(pcx->image.pixels.size()) * s.min_black_percent)
        << "too little open space for stars";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScenePicture,
                         ::testing::Values(Scene{"CNDNRO.MMX", 16, false}, Scene{"S-GL8A1.YNA", 31, true, 30},
                                           Scene{"BLAKLY.GRI", 31, true}, Scene{"PC-AUSD.GRI", 31, true},
                                           Scene{"GSBUS-R.PCI", 31, true}));

TEST(GreetingsBackdrop, LeavesTheTextAndUnfadedColoursFree) {
  const auto pcx = load("PC-DSSD.OPS");
  ASSERT_TRUE(pcx);
  EXPECT_EQ(pcx->info.version, 5);
  EXPECT_TRUE(pcx->info.has_palette_marker);
  for (std::uint8_t reserved : {57, 254, 255}) {
    EXPECT_EQ(std::count(pcx->image.pixels.begin(), pcx->image.pixels.end(), reserved), 0) << int(reserved);
  }
}

// A row of a horizon floor carries a cross line when it is twice as bright as the rows
// three above and three below, which hold only the lines running into the distance.
std::vector<int> CrossLines(const DecodedPcx& pcx, int from, int to) {
  auto brightness = [&](int y) {
    double sum = 0;
    for (int x = 0; x < zephor::tools::IndexedImage::kWidth; ++x) {
      const auto& c = pcx.image.palette[pcx.image.at(x, y)];
      sum += c.r + c.g + c.b;
    }
    return sum;
  };
  std::vector<int> rows;
  for (int y = from; y <= to; ++y) {
    const double around = (brightness(std::max(0, y - 3)) + brightness(std::min(199, y + 3))) / 2;
    if (brightness(y) > 2 * around + 1) rows.push_back(y);
  }
  return rows;
}

// Both floors are grids all the way to the viewer, not only near the horizon.
TEST(HorizonFloors, HaveCrossLinesInTheForeground) {
  const struct {
    const char* file;
    int from, to;
  } floors[] = {{"CNDNRO.MMX", 170, 199}, {"PC-DSSD.OPS", 144, 199}};
  for (const auto& f : floors) {
    const auto pcx = load(f.file);
    ASSERT_TRUE(pcx);
    EXPECT_FALSE(CrossLines(*pcx, f.from, f.to).empty()) << f.file << " rows " << f.from << ".." << f.to;
  }
}

// The greetings' floor keeps its cross lines between the lines of text (line i covers rows
// 20i - 9 .. 20i + 2) and steps back behind the text's columns, so no line cuts a letter.
TEST(HorizonFloors, GreetingsCrossLinesLieBetweenTheTextLines) {
  const auto pcx = load("PC-DSSD.OPS");
  ASSERT_TRUE(pcx);
  const auto rows = CrossLines(*pcx, 129, 199);
  EXPECT_GE(rows.size(), 3u);
  for (int y : rows)
    for (int line = 1; line <= 9; ++line)
      EXPECT_FALSE(y >= 20 * line - 9 && y <= 20 * line + 2)
          << "cross line at row " << y << " cuts text line " << line;
  auto brightness = [&](int y, int from, int to) {
    double sum = 0;
    for (int x = from; x <= to; ++x) {
      const auto& c = pcx->image.palette[pcx->image.at(x, y)];
      sum += c.r + c.g + c.b;
    }
    return sum / (to - from + 1);
  };
  for (int y : rows)
    EXPECT_LT(brightness(y, 80, 240), 0.8 * (brightness(y, 0, 30) + brightness(y, 289, 319)) / 2)
        << "the cross line at row " << y << " is as bright behind the text as beside it";
}

// The title's floor in perspective: cross lines whose gaps grow toward the viewer, and
// 9 to 11 rays, evenly spaced along the bottom, that meet at the vanishing point.
TEST(HorizonFloors, TitleFloorRecedesInPerspective) {
  const auto pcx = load("CNDNRO.MMX");
  ASSERT_TRUE(pcx);
  constexpr std::uint8_t kNeon = 8;
  constexpr int kHorizon = 146;
  const auto& img = pcx->image;
  auto neonRuns = [&](int y) {  // centre and width of each neon run of a row
    std::vector<std::pair<double, int>> runs;
    for (int x = 0; x < 320;) {
      if (img.at(x, y) != kNeon) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < 320 && img.at(x, y) == kNeon) ++x;
      runs.push_back({(start + x - 1) / 2.0, x - start});
    }
    return runs;
  };
  std::vector<int> cross;
  for (int y = kHorizon; y < 200; ++y) {
    const auto runs = neonRuns(y);
    if (runs.size() == 1 && runs[0].second == 320) cross.push_back(y);
  }
  ASSERT_GE(cross.size(), 6u);
  EXPECT_EQ(cross.front(), kHorizon);
  EXPECT_EQ(cross.back(), 199);
  for (size_t i = 2; i < cross.size(); ++i)
    EXPECT_GT(cross[i] - cross[i - 1], cross[i - 1] - cross[i - 2]) << "gap ending at row " << cross[i];

  const auto rays = neonRuns(198);  // just above the last cross line
  ASSERT_GE(rays.size(), 9u);
  ASSERT_LE(rays.size(), 11u);
  const double spacing = (rays.back().first - rays.front().first) / static_cast<double>(rays.size() - 1);
  for (size_t i = 0; i < rays.size(); ++i) {
    EXPECT_NEAR(rays[i].first, rays.front().first + spacing * static_cast<double>(i), 1.5) << "ray " << i;
    // About 2 px wide across the ray: a run as long as the ray's step per row and two more.
    const double step = std::abs(rays[i].first - 160) / (198 - kHorizon);
    EXPECT_LE(rays[i].second, step + 3.5) << "ray " << i << " is a dash";
    EXPECT_GE(rays[i].second, 2) << "ray " << i;
  }
  EXPECT_NEAR((rays.front().first + rays.back().first) / 2, 160, 1.0) << "the rays are not centred";
  const auto nearHorizon = neonRuns(kHorizon + 1);
  ASSERT_EQ(nearHorizon.size(), 1u) << "the rays meet at the vanishing point";
  EXPECT_NEAR(nearHorizon[0].first, 160, 1.0);
}

// The title's lines into the distance are staircases that begin on a cross line: no step of
// one floats alone above the rest like a dash.
TEST(HorizonFloors, TitleLinesStartWithoutStubs) {
  const auto pcx = load("CNDNRO.MMX");
  ASSERT_TRUE(pcx);
  constexpr std::uint8_t kNeon = 8;
  constexpr int kHorizon = 146;
  const auto& img = pcx->image;
  auto neon = [&](int x, int y) { return x >= 0 && x < 320 && img.at(x, y) == kNeon; };
  int runs = 0;
  for (int y = kHorizon + 1; y < 200; ++y) {
    for (int x = 0; x < 320;) {
      if (!neon(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (neon(x, y)) ++x;
      if (x - start == 320) continue;  // a cross line
      ++runs;
      // A shallow line's steps may leave one column between them.
      bool touches = false;
      for (int u = start - 2; u <= x + 1; ++u) touches |= neon(u, y - 1);
      EXPECT_TRUE(touches) << "a stub at row " << y << ", columns " << start << ".." << x - 1;
    }
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
