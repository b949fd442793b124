#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/frame_clock.h"
#include "pc/runtime.h"
#include "scene_fixture.h"
#include "scenes/starfield.h"
#include "video/screen.h"

namespace {

using Rgb = pc::Vga::Rgb6;

// Every star parked at the vanishing point at birth depth, where it draws in black.
class StarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SpawnCentreX = 160;
    SpawnCentreY = 100;
    SpawnDepth = 255;
    rtl::RandSeed = 12345;
    for (Star& s : Stars) s = {0, 0, 255, 0, 0};
  }
  static uint8_t& Pixel(int x, int y) { return Screen()[y * 320 + x]; }
  test::MachineUnderTest m;
};

TEST_F(StarsTest, ResetStarDrawsTheWholeScreenAroundTheSpawnCentre) {
  Stars[6] = Stars[8] = {5, 5, 3, 0, 0};
  Stars[7] = {0, 0, 3, 11, 22};
  StarIndex = 7;
  int16_t min_x = 999, max_x = -999, min_y = 999, max_y = -999;
  for (int i = 0; i < 5000; ++i) {
    ResetStar();
    const Star& s = Stars[7];
    min_x = std::min(min_x, s.X);
    max_x = std::max(max_x, s.X);
    min_y = std::min(min_y, s.Y);
    max_y = std::max(max_y, s.Y);
    ASSERT_EQ(s.Z, 255);
    ASSERT_EQ(s.ScreenX, 11);
    ASSERT_EQ(s.ScreenY, 22);
  }
  EXPECT_EQ(min_x, -160);
  EXPECT_EQ(max_x, 159);
  EXPECT_EQ(min_y, -100);
  EXPECT_EQ(max_y, 99);
  EXPECT_EQ(Stars[6].Z, 3);  // only star StarIndex changes
  EXPECT_EQ(Stars[8].Z, 3);
}

TEST_F(StarsTest, StarColorDarkensWithDepthAndStaysInTheStarColours) {
  const std::pair<int16_t, uint8_t> cases[] = {{0, 47},   {15, 47}, {16, 46},    {239, 33}, {240, 32},
                                               {255, 32}, {-1, 47}, {-6000, 47}, {256, 32}, {32767, 32}};
  StarIndex = 3;
  for (auto [z, colour] : cases) {
    Stars[3].Z = z;
    EXPECT_EQ(StarColor(), colour) << "Z = " << z;
  }
}

struct Projection {
  int16_t x, y, z, cx, cy;
  bool on_screen;
  int16_t screen_x, screen_y;
};

TEST_F(StarsTest, ProjectsRelativeToTheVanishingPointAndMovesOneStep) {
  const Projection cases[] = {
      {-1, 0, 255, 100, 50, true, 99, 50},  // -256 div 255 = -1
      {-1, 0, 7, 100, 50, true, 64, 50},    // -256 div 7 truncates to -36
      {2, 5, 9, 0, 0, true, 56, 142},
      {0, 0, -1000, 310, 190, true, 310, 190},  // on the vanishing point at every depth
      {256, 0, 1, 100, 50, true, 100, 50},      // 65536 + 100 in a 16-bit sum
      {3, -3, 7, 160, 100, false, 0, 0},        // -109 + 100 is above the top row
      {100, 0, -1, 160, 100, false, 0, 0},      // flipped to the far side
  };
  for (const Projection& c : cases) {
    SCOPED_TRACE(testing::Message() << "star (" << c.x << ", " << c.y << ", " << c.z << ")");
    Stars[5] = {c.x, c.y, c.z, 1, 1};
    MoveStars(c.cx, c.cy, 8);
    if (!c.on_screen) {
      EXPECT_EQ(Stars[5].Z, 255);  // re-seeded, the last drawn position kept
      EXPECT_EQ(Stars[5].ScreenX, 1);
      EXPECT_EQ(Stars[5].ScreenY, 1);
      continue;
    }
    EXPECT_EQ(Stars[5].ScreenX, c.screen_x);
    EXPECT_EQ(Stars[5].ScreenY, c.screen_y);
    EXPECT_EQ(Stars[5].Z, c.z - 8);
  }
}

TEST_F(StarsTest, AReseededStarPassesOverTheNextOne) {
  struct Case {
    const char* why;
    Star star;
  } cases[] = {
      {"projects to (320, 50)", {160, -50, 255, 4, 4}},
      {"reached depth 0", {10, 10, 0, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetUp();
    Stars[10] = c.star;
    Stars[11] = {10, 10, 100, 7, 8};
    Stars[200] = {-500, 0, 1, 3, 3};  // the last star re-seeded ends the pass
    MoveStars(160, 100, 8);
    EXPECT_EQ(Stars[10].Z, 255);
    EXPECT_EQ(Stars[10].ScreenX, 4);
    EXPECT_EQ(Stars[10].ScreenY, 4);
    EXPECT_EQ(Stars[11].X, 10);
    EXPECT_EQ(Stars[11].Z, 100);
    EXPECT_EQ(Stars[11].ScreenX, 7);
    EXPECT_EQ(Stars[11].ScreenY, 8);
    EXPECT_EQ(Stars[12].Z, 247);  // the one after is moved again
    EXPECT_EQ(Stars[200].Z, 255);
    EXPECT_EQ(Pixel(0, 51), 0);  // (320, 50) would be the next row's first pixel
  }
}

TEST_F(StarsTest, StarsShowOnlyOverBlackAndErasingTakesOnlyStarColours) {
  Stars[1] = {20, 10, 256, 0, 0};  // projects to (180, 110) over black
  Stars[2] = {30, 10, 256, 0, 0};  // to (190, 110), over a picture pixel of colour 5
  Pixel(190, 110) = 5;
  MoveStars(160, 100, 8);
  EXPECT_EQ(Pixel(180, 110), 32);
  EXPECT_EQ(Pixel(190, 110), 5);
  EXPECT_EQ(Stars[2].ScreenX, 190);
  EXPECT_EQ(Stars[2].ScreenY, 110);
  EXPECT_EQ(Stars[2].Z, 248);
  EraseStars();
  EXPECT_EQ(Pixel(180, 110), 0);
  EXPECT_EQ(Pixel(190, 110), 5);

  // Whatever lies at a recorded position: star colours go, the rest stays.
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},  {5, 5},   {31, 31},  {32, 0},
                                               {47, 0}, {48, 48}, {255, 255}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Stars[20 + i] = {0, 0, 255, int16_t(10 + i), 20};
    Pixel(10 + int(i), 20) = cases[i].first;
  }
  // A recorded position off the screen is left alone, memory beyond it included.
  Stars[40] = {0, 0, 255, 320, 199};
  Stars[41] = {0, 0, 255, -1, 0};
  Screen()[64000] = 40;
  Pixel(319, 0) = 40;
  EraseStars();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Pixel(10 + int(i), 20), cases[i].second) << "pixel " << int(cases[i].first);
  EXPECT_EQ(Screen()[64000], 40);
  EXPECT_EQ(Pixel(319, 0), 40);
}

TEST(ShowPicture, FlashesThenShowsThePictureWithTheStarColours) {
  test::SceneUnderTest s;
  ShowPicture("PC-AUSD.GRI");
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Screen()[y * 320 + x], test::PicturePixel(2, x, y));
  for (int i = 0; i < 32; ++i) {
    Rgb want;
    for (int k = 0; k < 3; ++k) want[k] = test::PicturePaletteByte(2, i * 3 + k) >> 2;
    EXPECT_EQ(s->vga().dac(i), want) << i;
  }
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s->vga().dac(32 + k), (Rgb{0, uint8_t(4 * k), uint8_t(4 * k)})) << k;
}

struct SceneCase {
  const char* name;
  int16_t c_last, f_last;
  int c_frames, f_frames;
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class StarfieldScene : public ::testing::TestWithParam<SceneCase> {};

TEST_P(StarfieldScene, RunsItsPhasesOnTwoTickFramesAndLeavesThePictureDark) {
  const SceneCase& c = GetParam();
  Edition edition = test::RecordingEdition();
  edition.star_phase_c_last = c.c_last;
  edition.star_phase_f_last = c.f_last;
  test::SceneUnderTest s(edition);
  // A star kept at relative (0, 0) shows where the vanishing point of each frame was.
  std::vector<std::pair<int16_t, int16_t>> drawn_at;
  s.on_frame_end([&] {
    drawn_at.emplace_back(Stars[1].ScreenX, Stars[1].ScreenY);
    Stars[1].X = Stars[1].Y = 0;
    Stars[1].Z = 255;
  });
  Stars[1] = {0, 0, 255, 0, 0};
  ASSERT_EQ(test::ExitCodeOf(Starfield), -1);

  auto frames = [](int n, char fade) { return std::string(size_t(n), fade); };
  std::string phases = frames(160, 'p') + frames(100, 'p') + frames(c.c_frames, 'p') +  // A B C
                       frames(60, 'p') + frames(50, '-') +                              // D E
                       frames(c.f_frames, 'p') +                                        // F
                       frames(80, 'p') + frames(90, '-') + frames(25, 's');             // G H I
  EXPECT_EQ(s.fades(), phases);
  ASSERT_EQ(s.frame_ends().size(), phases.size());

  struct Path {
    bool v_is_x;
    int16_t fixed, first, last;
    bool after_picture;
  };
  const Path paths[] = {
      {true, 100, 0, 159, false},  {false, 160, 100, 199, false}, {true, 200, 160, c.c_last, false},
      {true, 100, 160, 219, true}, {false, 220, 100, 51, false},  {true, 0, 200, c.f_last, true},
      {false, 90, 0, 79, true},    {true, 80, 90, 179, false},    {false, 180, 80, 104, false}};
  std::vector<std::pair<int16_t, int16_t>> centres;
  for (const Path& p : paths)
    for (int v = p.first;; v += p.last >= p.first ? 1 : -1) {
      std::pair<int16_t, int16_t> vp{p.v_is_x ? v : p.fixed, p.v_is_x ? p.fixed : v};
      // Off the screen (phase C's bottom edge) the star is re-seeded and keeps its last place.
      // The frame after a picture ends at once: its two ticks passed during the flash, before
      // it moved the stars.
      bool stale = vp.second >= 200 || (p.after_picture && v == p.first);
      centres.push_back(stale ? centres.back() : vp);
      if (v == p.last) break;
    }
  ASSERT_EQ(drawn_at.size(), centres.size());
  for (size_t i = 0; i < centres.size(); ++i)
    ASSERT_EQ(drawn_at[i], centres[i]) << "vanishing point of frame " << i;

  // Phase A has no pictures in between: every frame lasts exactly two ticks.
  for (size_t i = 1; i < 160; ++i)
    ASSERT_NEAR(double(s.frame_ends()[i] - s.frame_ends()[i - 1]), 2.0 * double(s.tick_ns()), 1e4)
        << "frame " << i;

  for (int i = 0; i < 32; ++i) EXPECT_EQ(s->vga().dac(i), (Rgb{0, 0, 0})) << i;
  for (int k = 0; k < 16; ++k) {
    uint8_t level = uint8_t(std::max(4 * k - 50, 0));
    EXPECT_EQ(s->vga().dac(32 + k), (Rgb{0, level, level})) << k;
  }
  // Every star erased: the screen is the last picture, pixel for pixel.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Screen()[y * 320 + x], test::PicturePixel(3, x, y));
  EXPECT_EQ(TicksPerFrame, 2);
  EXPECT_EQ(StarSpeed, 8);
}

INSTANTIATE_TEST_SUITE_P(Editions, StarfieldScene,
                         ::testing::Values(SceneCase{"sb", 42, 91, 119, 110},
                                           SceneCase{"gus", 46, 96, 115, 105}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
