// demo-gus's x-ray panel at known moments, held against the machine and the engine then.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include "editions/gus.cpp"
#include "engine/engine_state.h"
#include "xray/panel_fixture.h"

namespace {

using test::WatchedShow;

TEST(UltraSoundXray, PanelShowsTheDacAndTheEnginesRow) {
  if (!WatchedShow::DataGenerated()) GTEST_SKIP() << "the data files are not generated";
  for (double seconds : {35.0, 60.0, 125.0}) {
    SCOPED_TRACE(seconds);
    WatchedShow::RunTo(ProgramEdition(), pc::Nanoseconds(seconds * pc::kSecond),
                       [](host::xray::XrayView& view, const uint32_t* pair) {
      const host::xray::Readings& r = view.readings();
      test::ExpectPaletteCellsEqualTheDac(pc::TheMachine().vga(), pair);
      EXPECT_EQ(r.program.card, SoundCard::UltraSound);
      const SongProbe& song = r.program.song;
      // The engine's decoder, asked directly.
      const engine::State& e = engine::Current();
      ASSERT_TRUE(e.module);
      ASSERT_TRUE(song.playing);
      EXPECT_EQ(song.row, e.module->get_current_row());
      EXPECT_EQ(song.order, e.module->get_current_order());
      EXPECT_EQ(song.pattern, e.module->get_current_pattern());
      EXPECT_EQ(song.channels, 8);
      EXPECT_EQ(song.music_volume, EngineMusicVolume(kReadMusicVolume));
      EXPECT_EQ(song.voices, e.voices);
    });
  }
}

}  // namespace
