// Output set-up, player start and stop against the emulated cards and the driver.
#include <gtest/gtest.h>

#include <vector>

#include "mod_builder.h"
#include "modplay/mixer.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"
#include "sb/sb_dsp.h"

namespace modtest {
namespace {

using Model = pc::SoundBlasterConfig::Model;

// The machine's DOS directory is the temporary one, so DFDTA.DTF is found where WriteModFile put
// it.
pc::MachineConfig WithCard(const TempDir& dir, Model model) {
  pc::MachineConfig config;
  config.directory = dir.path.string();
  config.sound_blaster.model = model;
  return config;
}

// Runs the whole path on four cards: detect, set up, load, start, listen, stop. The request is the
// same each time, and what comes out depends on the card: the sb16 case ends in 16-bit stereo,
// sbpro2 in 8-bit stereo, sb2 and sb1 in 8-bit mono.
TEST(Player, PlaysTheFirstNoteAfterEightSilentBlocksAndStopsForGood) {
  struct Case {
    const char* name;
    Model model;
    uint8_t stereo, sixteen;
  };
  const Case cases[] = {
      {"sb16", Model::Sb16, 1, 1},
      {"sbpro2", Model::SbPro2, 1, 0},
      {"sb2", Model::Sb2, 0, 0},
      {"sb1", Model::Sb1, 0, 0},
  };
  ModBuilder mod;
  mod.SetSample(1, 4000).data.assign(4000, 100);
  mod.At(0, 0, 1) = {428, 1, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteModFile(dir.path, mod);
    test::MachineUnderTest m(WithCard(dir, c.model));
    // The settings are globals and outlive a case, so they are reset before each card.
    SbConfig = {};
    ResetPlayerSettings(0);
    ASSERT_TRUE(SbDetect(1));
    SetupOutput(1, 22050, 1, 1);
    EXPECT_EQ(OutputDevice, 1);
    EXPECT_EQ(MixRate, 22050);
    EXPECT_EQ(StereoOutput, c.stereo);
    EXPECT_EQ(SixteenBitOutput, c.sixteen);
    EXPECT_EQ(CrossFeed, 1);

    ModuleInfo module{};
    LoadModule("DFDTA.DTF", module);
    std::vector<int16_t> left;
    int channels = 0;
    m->sound_blaster().pcm_tap = [&](pc::Nanoseconds, double, int ch, const int16_t* s, int frames) {
      channels = ch;
      // Frames are interleaved, so index f * ch picks the left sample, or the only one in mono.
      for (int f = 0; f < frames; ++f) left.push_back(s[f * ch]);
    };
    // Starting must take exactly one DOS block and stopping must give it back.
    const size_t blocks = m->dos().blocks_allocated();
    StartPlayer(module);
    EXPECT_EQ(m->dos().blocks_allocated(), blocks + 1);
    EXPECT_EQ(SbConfig.Stereo, c.stereo);
    EXPECT_EQ(SbConfig.SixteenBit, c.sixteen);
    // Eight blocks of 441 frames last 160 ms at 22050 Hz, so 300 ms reaches well into the note.
    m->RunUntil(m->clock().now() + 300 * pc::kMillisecond);
    EXPECT_GE(module.Row, 1);
    EXPECT_EQ(channels, c.stereo ? 2 : 1);

    // Two halves of start-up silence, then six blocks converted before the first note's.
    size_t first_sound = 0;
    while (first_sound < left.size() && left[first_sound] == 0) ++first_sound;
    EXPECT_EQ(first_sound, 8u * 441u);

    StopPlayer(module);
    EXPECT_EQ(m->dos().blocks_allocated(), blocks);
    EXPECT_TRUE(DmaBlock.IsNull());
    // A tick still running after the stop would move these within the next 200 ms.
    const uint8_t tick = module.Tick, row = module.Row;
    m->RunUntil(m->clock().now() + 200 * pc::kMillisecond);
    EXPECT_EQ(module.Tick, tick);
    EXPECT_EQ(module.Row, row);
    UnloadModule(module);
  }
}

// Asking for device 2 leaves device 0 and the rate from the reset, not the 22050 requested.
// Stopping a player that never started must not touch a port either.
TEST(Player, WithoutOutputSetUpNothingReachesTheCard) {
  test::MachineUnderTest m;
  ResetPlayerSettings(12345);
  int accesses = 0;
  m->port_trace = [&](bool, uint16_t, uint8_t) { ++accesses; };
  SetupOutput(2, 22050, 1, 1);
  EXPECT_EQ(OutputDevice, 0);
  EXPECT_EQ(MixRate, 12345);
  ModuleInfo module{};
  StopPlayer(module);
  EXPECT_EQ(accesses, 0);
}

}  // namespace
}  // namespace modtest
