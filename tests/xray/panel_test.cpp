// demo-sb's x-ray panel at known moments, held against the machine and the player then.
#include <gtest/gtest.h>

#include "editions/sb.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "modplay/mixer.h"
#include "xray/panel_fixture.h"

namespace {

using test::WatchedShow;

struct Moment {
  const char* name;
  double seconds;
  uint8_t scene;
};

// The picture show's fade, the starfield's fade to its first picture, the tunnel, a page.
const Moment kMoments[] = {
    {"title fading up", 5.2, ScenePictureShow},
    {"starfield", 35.0, SceneStarfield},
    {"tunnel", 60.0, SceneTunnel},
    {"greetings", 125.0, SceneGreetings},
};

TEST(SoundBlasterXray, PanelShowsTheDacThePlayersRowAndTheHalfThatPlays) {
  if (!WatchedShow::DataGenerated()) GTEST_SKIP() << "the data files are not generated";
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.name);
    WatchedShow::RunTo(ProgramEdition(), pc::Nanoseconds(m.seconds * pc::kSecond),
                       [&](host::xray::XrayView& view, const uint32_t* pair) {
                         const host::xray::Readings& r = view.readings();
                         test::ExpectPaletteCellsEqualTheDac(pc::TheMachine().vga(), pair);
                         EXPECT_EQ(r.program.place.Scene, m.scene);
                         const SongProbe& song = r.program.song;
                         ASSERT_TRUE(song.playing);
                         EXPECT_EQ(song.channels, Module.ChannelCount);
                         EXPECT_EQ(song.row, Module.Row);
                         EXPECT_EQ(song.order, Module.OrderPos);
                         EXPECT_EQ(song.pattern, Module.Orders[Module.OrderPos]);
                         EXPECT_EQ(song.speed, Module.Speed);
                         // The player's next conversion goes into the half the card is playing now.
                         ASSERT_TRUE(r.dma_known);
                         EXPECT_EQ(r.buffer_bytes, 2u * HalfLength);
                         EXPECT_EQ(r.DmaBlock(), (CurrentHalf.offset - DmaBuffer.offset) / HalfLength);
                         EXPECT_EQ(r.sb.block_bytes, HalfLength);
                       });
    Module = ModuleInfo{};
  }
}

TEST(SoundBlasterXray, TellsTheScenesPhaseAndFrameFromTheProgram) {
  if (!WatchedShow::DataGenerated()) GTEST_SKIP() << "the data files are not generated";
  WatchedShow::RunTo(ProgramEdition(), 60 * pc::kSecond, [](host::xray::XrayView& view, const uint32_t*) {
    const ScenePlace& p = view.readings().program.place;
    EXPECT_EQ(p.Scene, SceneTunnel);
    EXPECT_GE(p.Phase, 1);
    EXPECT_LE(p.Phase, 6);
    EXPECT_GE(p.Frame, 0);
    EXPECT_LT(p.Frame, p.PhaseFrames);
    // The tunnel paces itself on the 65 Hz timer.
    EXPECT_NEAR(view.readings().timer_hz, 65.0, 0.1);
    EXPECT_NEAR(double(view.readings().irqs_last_second[0]), 65, 2);
  });
  Module = ModuleInfo{};
}

}  // namespace
