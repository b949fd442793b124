// The x-ray panel as a visitor reads it, drawn from readings made up for the purpose.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/xray/panel.h"

namespace {

using host::xray::kPanelHeight;
using host::xray::kPanelWidth;

constexpr uint32_t kBox = 0x151922, kCursorRow = 0x2A3550, kTitleBar = 0x1F2532;
constexpr uint32_t kCaption = 0x7D8799;  // the dim grey a caption is written in

// Readings of a four-channel song in the middle of a pattern, every cell holding a note, on
// the card with the longest name.
host::xray::Readings PlayingSong() {
  host::xray::Readings r;
  r.program_described = true;
  r.sb_present = true;
  r.sb_model = pc::SoundBlasterConfig::Model::SbPro2;
  r.dsp_major = 3, r.dsp_minor = 2;
  SongProbe& s = r.program.song;
  s.playing = true;
  s.order = 3, s.orders = 30, s.pattern = 5, s.row = 20, s.rows = 64, s.speed = 6, s.tempo = 125;
  s.channels = 4;
  for (int k = 0; k < SongProbe::kRows; ++k) {
    s.row_shown[k] = true;
    for (int ch = 0; ch < s.channels; ++ch) {
      SongProbe::Cell& c = s.cells[k][ch];
      std::strcpy(c.note, "C-3");
      std::strcpy(c.instrument, "01");
      std::strcpy(c.volume, "40");
      std::strcpy(c.effect, "C20");
    }
  }
  return r;
}

std::vector<uint32_t> Draw(const host::xray::Readings& r) {
  std::vector<uint32_t> rgb(size_t(kPanelWidth) * kPanelHeight);
  host::xray::DrawPanel(r, rgb.data());
  return rgb;
}

// The song box shows as many pattern rows as it has room for, none spilling out of it: the
// row numbers down its left edge, one line each.
TEST(XrayPanel, SongBoxShowsAsManyRowsAsItHolds) {
  const auto rgb = Draw(PlayingSong());
  constexpr int kSongBoxBottom = 60, kLine = 6;
  std::vector<std::pair<int, int>> lines;  // first and last pixel row of each row number
  for (int y = 9; y < kPanelHeight; ++y) {
    bool ink = false;
    for (int x = 2; x <= 8; ++x) {
      const uint32_t p = rgb[size_t(y) * kPanelWidth + x];
      ink |= p != kBox && p != kCursorRow;
    }
    if (y > kSongBoxBottom) break;
    if (!ink) continue;
    if (lines.empty() || lines.back().second != y - 1) lines.push_back({y, y});
    lines.back().second = y;
  }
  ASSERT_EQ(int(lines.size()), SongProbe::kRows) << "row numbers drawn";
  EXPECT_GE(SongProbe::kRows, 7) << "the box holds seven rows";
  EXPECT_LT(kSongBoxBottom - lines.back().second, kLine) << "room left for another row";
}

// Each box says in its title bar what it shows: a caption after its title, clear of the
// note of the moment on the right.
TEST(XrayPanel, EveryBoxCaptionsWhatItShows) {
  const auto sb = Draw(PlayingSong());
  host::xray::Readings gus_readings = PlayingSong();
  gus_readings.program.card = SoundCard::UltraSound;  // not present: the longest note
  const auto gus = Draw(gus_readings);
  const struct {
    const char* box;
    const std::vector<uint32_t>* panel;
    int x, y, w;
  } bars[] = {
      {"song", &sb, 0, 0, 320},          {"palette", &sb, 0, 62, 90},    {"sound blaster", &sb, 92, 62, 228},
      {"ultrasound", &gus, 92, 62, 228}, {"machine", &sb, 92, 116, 228}, {"program", &sb, 0, 170, 320}};
  for (const auto& b : bars) {
    int caption = 0, caption_from = kPanelWidth, caption_to = -1, other_after = kPanelWidth,
        other_before = -1;
    for (int x = b.x + 3; x < b.x + b.w; ++x)
      for (int y = b.y + 2; y < b.y + 7; ++y) {
        const uint32_t p = (*b.panel)[size_t(y) * kPanelWidth + x];
        if (p == kTitleBar) continue;
        if (p == kCaption) {
          ++caption;
          caption_from = std::min(caption_from, x);
          caption_to = std::max(caption_to, x);
        } else if (caption_to < 0) {
          other_before = x;  // the title
        } else {
          other_after = std::min(other_after, x);  // the note
        }
      }
    EXPECT_GE(caption, 40) << b.box << ": no caption";
    EXPECT_GE(caption_from - other_before, 4) << b.box << ": the caption runs into the title";
    EXPECT_GE(other_after - caption_to, 4) << b.box << ": the caption runs into the note";
  }
}

}  // namespace
