// demo-gus's x-ray panel at known moments, held against the machine and the engine then.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

#include <libopenmpt/libopenmpt.hpp>

#include "editions/gus.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "engine/engine_state.h"
#include "xray/panel_fixture.h"

namespace {

using test::WatchedShow;

// The decoder's own (order, row), read as the render thread allows.
std::pair<int, int> DecoderAt(const engine::State& e) {
  auto hold = e.ahead.LockModule();
  return {e.module->get_current_order(), e.module->get_current_row()};
}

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
                         const engine::State& e = engine::Current();
                         ASSERT_TRUE(e.module);
                         ASSERT_TRUE(song.playing);
                         ASSERT_TRUE(e.ahead.running());
                         // The row of the block the card is sounding: the module's position right after it.
                         const engine::SongPosition out = engine::OutputPosition(e);
                         EXPECT_EQ(song.row, out.row);
                         EXPECT_EQ(song.order, out.order);
                         EXPECT_EQ(song.pattern, out.pattern);
                         EXPECT_EQ(song.speed, out.speed);
                         EXPECT_EQ(song.tempo, out.tempo);
                         EXPECT_EQ(song.sounding, out.sounding);
                         EXPECT_EQ(song.channels, 8);
                         EXPECT_EQ(song.music_volume, EngineMusicVolume(kReadMusicVolume));
                         EXPECT_EQ(song.voices, e.voices);

                         // The decoder runs ahead of the output. Once it is rows ahead (it fills its blocks,
                         // 640 ms, several rows at this speed), the engine is asked again: it still names the
                         // output's row, not the decoder's.
                         ASSERT_LT(2.5 * song.speed / song.tempo, 0.3)
                             << "a row lasts under half of the blocks ahead";
                         const std::pair at_out(out.order, out.row);
                         // The render thread moves on within a block; a fault that stops it fails here.
                         const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                         while (DecoderAt(e) == at_out && std::chrono::steady_clock::now() < deadline)
                           std::this_thread::yield();
                         ASSERT_NE(DecoderAt(e), at_out) << "the decoder stayed on the output's row for 60 s";
                         EngineSongView again;
                         EngineLookAtSong(again);
                         EXPECT_EQ(std::pair(again.order, again.row), at_out);
                       });
  }
}

}  // namespace
