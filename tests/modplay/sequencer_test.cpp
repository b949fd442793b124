// The sequencer on small modules: when rows are read, where the song goes, what effects do.
#include <gtest/gtest.h>

#include <vector>

#include "mod_builder.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"

namespace modtest {
namespace {

// Drives the sequencer tick by tick, with no card or mixer running, and reads the results from the
// module and the global channel records. Sample 1 has 2000 bytes at volume 40 and no loop. Sample
// 2 has 1000 bytes at volume 50 and loops from byte 200 to byte 600, since its loop is given in
// words.
class SequencerTest : public ModuleTest {
 protected:
  SequencerTest() {
    mod.SetSample(1, 2000, 40);
    mod.SetSample(2, 1000, 50).loop_start_words = 100;
    mod.samples[1].loop_length_words = 200;
  }
  // Loads `mod` and starts the player without a card.
  void Play() {
    // Tests with a table of cases call this once per case, so the module of the case before is
    // unloaded first.
    if (!module.Samples.IsNull()) UnloadModule(module);
    // A failed ASSERT leaves only this function; the test that called it goes on.
    ASSERT_EQ(Load(mod), -1);
    PreparePlayer(module);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) SequencerTick();
  }
  // Channel 1's period after each of the next n ticks.
  std::vector<int> PeriodsOverTicks(int n, int channel = 1) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      SequencerTick();
      out.push_back(Ch(channel).Period);
    }
    return out;
  }
  // Channels count from 1 in the tests, as in ModBuilder::At, but from 0 in ChannelState.
  ChannelRecord& Ch(int c) { return ChannelState[c - 1]; }

  ModBuilder mod;
};

// The tick counter runs up to the speed, then returns to 0 as the row is read. Row already names
// the next row to read, so it is 1 once row 0 has been taken. A note on channel 2 fills that
// channel's record from the cell and from sample 1.
TEST_F(SequencerTest, FirstRowIsReadOnTheSixthTickAtSpeedSix) {
  mod.At(0, 0, 2) = {428, 1, 0, 0};
  Play();
  Ticks(5);
  EXPECT_EQ(module.Tick, 5);
  EXPECT_EQ(module.Row, 0);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(Ch(c).Active, 0);
  Ticks(1);
  EXPECT_EQ(module.Tick, 0);
  EXPECT_EQ(module.Row, 1);
  EXPECT_EQ(Ch(2).Active, 1);
  EXPECT_EQ(Ch(2).Period, 428);
  EXPECT_EQ(Ch(2).Volume, 40);
  EXPECT_EQ(Ch(2).Note, 0);
  EXPECT_EQ(Ch(2).Octave, 4);
  EXPECT_EQ(Ch(2).SampleNumber, 1);
  EXPECT_EQ(Ch(2).EndOffset, 2000);
  EXPECT_EQ(Ch(2).Looping, 0);
  EXPECT_EQ(Ch(2).SampleData, SampleAt(1).Data);
}

// The border lies between 0x1F, which is speed 31, and 0x20, which is tempo 32. Zero counts as a
// tempo: the speed stays 6 and the tempo becomes 0.
TEST_F(SequencerTest, SetSpeedBelow32SetsSpeedOtherwiseTempo) {
  struct Case {
    uint8_t param, speed, tempo;
  };
  const Case cases[] = {{0x00, 6, 0}, {0x7D, 6, 125}, {0x1F, 31, 125}, {0x20, 6, 32}, {0x01, 1, 125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.param));
    mod.At(0, 0, 3) = {0, 0, 0xF, c.param};
    Play();
    Ticks(6);
    EXPECT_EQ(module.Speed, c.speed);
    EXPECT_EQ(module.Tempo, c.tempo);
  }
}

// Row 0 is read on the sixth tick and sets speed 1; from then on every tick reads a row and there
// are no later ticks in between. So only the two fine effects show: the period goes from 428 to
// 425 at row 2, and the volume from 40 to 38 at row 4.
TEST_F(SequencerTest, SpeedOneReadsARowEveryTickAndOnlyFineEffectsAct) {
  mod.At(0, 0, 1) = {428, 1, 0xF, 1};
  mod.At(0, 1, 1) = {0, 0, 0x1, 4};     // portamento up: later ticks only
  mod.At(0, 2, 1) = {0, 0, 0xE, 0x13};  // fine portamento up 3
  mod.At(0, 3, 1) = {0, 0, 0xA, 0x05};  // volume slide down: later ticks only
  mod.At(0, 4, 1) = {0, 0, 0xE, 0xB2};  // fine volume slide down 2
  mod.At(0, 5, 1) = {0, 0, 0x4, 0x88};  // vibrato
  Play();
  Ticks(6);
  EXPECT_EQ(module.Speed, 1);
  std::vector<int> periods, volumes;
  for (int row = 1; row <= 5; ++row) {
    Ticks(1);
    EXPECT_EQ(module.Row, row + 1);
    periods.push_back(Ch(1).Period);
    volumes.push_back(Ch(1).Volume);
  }
  EXPECT_EQ(periods, (std::vector<int>{428, 425, 425, 425, 425}));
  EXPECT_EQ(volumes, (std::vector<int>{40, 40, 40, 38, 38}));
}

// The break parameter is read as two decimal digits, so 0x15 means row 15 and 0x64 means row 64,
// which is outside the pattern and becomes 0. Channels are handled in order, so of a jump and a
// break in one row the later channel decides. None of these sets SongEnd, not even the jump past
// the last position.
TEST_F(SequencerTest, PatternBreakAndPositionJump) {
  struct Case {
    const char* what;
    std::vector<Cell> row0;  // channels 1..
    uint8_t order_pos, row;
  };
  const Case cases[] = {
      {"break 0x15", {{0, 0, 0xD, 0x15}}, 1, 15},
      {"break to row 64 starts the next pattern at its top", {{0, 0, 0xD, 0x64}}, 1, 0},
      {"jump", {{0, 0, 0xB, 2}}, 2, 0},
      {"jump past the song", {{0, 0, 0xB, 3}}, 0, 0},
      {"jump then break: the break", {{0, 0, 0xB, 2}, {}, {0, 0, 0xD, 0x01}}, 1, 1},
      {"break then jump: the jump", {{0, 0, 0xD, 0x01}, {}, {0, 0, 0xB, 2}}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh builder keeps the cells of the case before out of this one.
    mod = ModBuilder{};
    mod.orders = {0, 1, 2};
    mod.patterns = 3;
    for (size_t i = 0; i < c.row0.size(); ++i) mod.At(0, 0, int(i) + 1) = c.row0[i];
    Play();
    Ticks(6);
    EXPECT_EQ(module.OrderPos, c.order_pos);
    EXPECT_EQ(module.Row, c.row);
    // Orders are 0, 1, 2 here, so position and pattern number agree, and the base is four times
    // the pattern number.
    EXPECT_EQ(module.PatternBase, c.order_pos * 4);
    EXPECT_EQ(module.SongEnd, 0);
  }
}

// Position 0 plays pattern 1 and position 1 plays pattern 0, so a mix-up of position and pattern
// would show in PatternBase.
TEST_F(SequencerTest, SongWrapsToPositionZeroAndSetsSongEnd) {
  mod.orders = {1, 0};
  mod.patterns = 2;
  mod.At(1, 0, 1) = {0, 0, 0xF, 1};
  Play();
  EXPECT_EQ(module.PatternBase, 4);
  Ticks(6 + 63);  // all of position 0 at speed 1
  EXPECT_EQ(module.OrderPos, 1);
  EXPECT_EQ(module.Row, 0);
  EXPECT_EQ(module.PatternBase, 0);
  // These ticks read rows 0 to 62 of position 1. Row 63 is still to come, and only reading it
  // wraps the song and sets SongEnd.
  Ticks(63);
  EXPECT_EQ(module.OrderPos, 1);
  EXPECT_EQ(module.Row, 63);
  EXPECT_EQ(module.SongEnd, 0);
  Ticks(1);
  EXPECT_EQ(module.OrderPos, 0);
  EXPECT_EQ(module.Row, 0);
  EXPECT_EQ(module.PatternBase, 4);
  EXPECT_EQ(module.SongEnd, 1);
}

// The sixth tick jumps to position 1 and the twelfth reads the break there. The position after the
// last is 0, and the break's row 15 is kept.
TEST_F(SequencerTest, BreakAtTheLastPositionContinuesAtPositionZeroWithoutSongEnd) {
  mod.orders = {0, 1};
  mod.patterns = 2;
  mod.At(1, 0, 4) = {0, 0, 0xD, 0x15};
  mod.At(0, 0, 1) = {0, 0, 0xB, 1};
  Play();
  Ticks(12);
  EXPECT_EQ(module.OrderPos, 0);
  EXPECT_EQ(module.Row, 15);
  EXPECT_EQ(module.SongEnd, 0);
}

// The first later tick adds the high digit in semitones, the second the low digit, the third
// returns to the base, and so on. With 0x47 from 856 that gives 678, 570, 856, 678, 570.
TEST_F(SequencerTest, ArpeggioCyclesThroughTheTableFromTheLastNote) {
  struct Case {
    uint16_t period;
    uint8_t param;
    std::vector<int> ticks;
  };
  const Case cases[] = {
      {856, 0x47, {678, 570, 856, 678, 570}},
      {856, 0x30, {720, 720, 856, 720, 720}},
      {64, 0x35, {57, 57, 64, 57, 57}},  // past the top of the table: its last period
      {113, 0x0C, {113, 57, 113, 113, 57}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    mod.At(0, 0, 1) = {c.period, 1, 0x0, c.param};
    mod.At(0, 1, 1) = {0, 0, 0x0, c.param};
    Play();
    Ticks(6);
    EXPECT_EQ(Ch(1).Period, c.period);
    EXPECT_EQ(PeriodsOverTicks(5), c.ticks);
    // The next row starts from the base again, and a row without a note arpeggiates on.
    Ticks(1);
    EXPECT_EQ(Ch(1).Period, c.period);
    EXPECT_EQ(PeriodsOverTicks(5), c.ticks);
  }
}

// Parameter 0x08 is speed 0 and depth 8. With no speed the position stays where the test puts it,
// so single points of the wave can be checked: the peak of 16 at position 16 and the trough at 48.
// The five cases use up the five ticks left before the next row.
TEST_F(SequencerTest, VibratoSwingsAroundItsBase) {
  mod.At(0, 0, 1) = {400, 1, 0x4, 0x08};
  Play();
  Ticks(6);
  EXPECT_EQ(Ch(1).VibratoBase, 400);
  EXPECT_EQ(Ch(1).VibratoDepth, 8);
  struct Case {
    uint8_t pos;
    int delta;
  };
  for (Case c : {Case{16, 16}, Case{48, -16}, Case{1, 1}, Case{33, -1}, Case{0, 0}}) {
    Ch(1).VibratoPos = c.pos;
    Ticks(1);
    EXPECT_EQ(Ch(1).Period, 400 + c.delta) << int(c.pos);
    EXPECT_EQ(Ch(1).VibratoPos, c.pos) << "speed 0 stays";
  }
}

// Slides stay within 57 and 856. From 60, steps of 2 give 58, then 57 instead of 56. A note may
// start outside the range, as 1712 does, and its first slide pulls it to 856.
TEST_F(SequencerTest, SlidesStepAndClamp) {
  struct Case {
    const char* what;
    Cell cell;
    std::vector<int> ticks;
  };
  const Case cases[] = {
      {"up by 2 from 60", {60, 1, 0x1, 2}, {58, 57, 57, 57, 57}},
      {"down by 16 from 1712", {1712, 1, 0x2, 16}, {856, 856, 856, 856, 856}},
      {"down by 3 from 428", {428, 1, 0x2, 3}, {431, 434, 437, 440, 443}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mod.At(0, 0, 1) = c.cell;
    Play();
    Ticks(6);
    EXPECT_EQ(PeriodsOverTicks(5), c.ticks);
  }
}

// The target 400 lies below 428, so the speed 8 is stored as -8, and the last step stops at 400
// instead of 396. Rows 2 and 3 have parameter 0 and reuse the stored speed.
TEST_F(SequencerTest, TonePortamentoSlidesToItsTargetWithoutRestartingTheNote) {
  mod.At(0, 0, 1) = {428, 1, 0, 0};
  mod.At(0, 1, 1) = {400, 0, 0x3, 8};
  mod.At(0, 2, 1) = {500, 0, 0x3, 0};
  mod.At(0, 3, 1) = {480, 0, 0x3, 0};
  Play();
  Ticks(6);
  // A position set by hand shows whether the next row restarts the note.
  Ch(1).Position = 700;
  Ticks(6);
  EXPECT_EQ(Ch(1).PortaSpeed, -8);
  EXPECT_EQ(Ch(1).PortaTarget, 400);
  EXPECT_EQ(Ch(1).Position, 700);
  EXPECT_EQ(Ch(1).Period, 428);
  EXPECT_EQ(PeriodsOverTicks(5), (std::vector<int>{420, 412, 404, 400, 400}));
  // A remembered negative speed toward a higher target gets there in one step.
  EXPECT_EQ(PeriodsOverTicks(2), (std::vector<int>{400, 500}));
  EXPECT_EQ(Ch(1).PortaSpeed, -8);
  // ... and is never turned positive: toward a lower target it slides down as before.
  Ticks(4);
  EXPECT_EQ(PeriodsOverTicks(3), (std::vector<int>{500, 492, 484}));
}

TEST_F(SequencerTest, TonePortamentoWithVolumeSlideSetsTheTargetAndSlidesTheVolume) {
  mod.At(0, 0, 1) = {428, 1, 0x1, 4};
  mod.At(0, 1, 1) = {856, 1, 0x5, 0x03};
  Play();
  Ticks(6 + 5);
  Ch(1).Active = 0;  // a tone portamento with a note does not start it
  // Row 0 has slid the period up to 408 by now; it is put back so the next slide starts from a
  // known value.
  Ch(1).Period = 428;
  Ch(1).Position = 900;
  Ticks(1);
  EXPECT_EQ(Ch(1).Active, 0);
  EXPECT_EQ(Ch(1).Period, 428);
  EXPECT_EQ(Ch(1).Position, 900);
  EXPECT_EQ(Ch(1).PortaTarget, 856);
  EXPECT_EQ(Ch(1).VolumeSlide, -3);
  EXPECT_EQ(Ch(1).Note, 0);
  EXPECT_EQ(Ch(1).Octave, 3);
  // The step of 4 comes from the portamento in row 0, as effect 5 spends its own parameter on the
  // volume: 428 + 2 * 4 = 436.
  Ticks(2);
  EXPECT_EQ(Ch(1).Period, 436);
  EXPECT_EQ(Ch(1).Volume, 40 - 6);
}

// Row 1's fine slide has parameter 0 and takes the step remembered from row 0, so 40 becomes 25
// once. That value holds for the rest of row 1 and the tick that reads row 2; then five steps of 2
// lead to 35.
TEST_F(SequencerTest, VolumeSlidesAndTheirRememberedStep) {
  mod.SetSample(3, 100, 10);
  mod.At(0, 0, 1) = {428, 3, 0xA, 0x0F};
  mod.At(0, 1, 1) = {0, 1, 0xE, 0xA0};  // sample 1: volume 40, then one slide of -15
  mod.At(0, 2, 1) = {0, 0, 0xA, 0x20};
  Play();
  Ticks(6);
  EXPECT_EQ(Ch(1).Volume, 10);
  std::vector<int> volumes;
  for (int i = 0; i < 18; ++i) {
    Ticks(1);
    volumes.push_back(Ch(1).Volume);
  }
  EXPECT_EQ(volumes, (std::vector<int>{0, 0, 0, 0, 0, 25, 25, 25, 25, 25, 25, 25, 27, 29, 31, 33, 35, 35}));
}

// Each swing is added to the base of 40, not to the volume of the tick before, so the clamp at 64
// leaves no trace in the 61 that follows.
TEST_F(SequencerTest, TremoloAndVolumeClampAtBothEnds) {
  mod.At(0, 0, 1) = {428, 1, 0x7, 0x8F};  // base 40, depth 15, speed 8
  Play();
  Ticks(6);
  EXPECT_EQ(Ch(1).TremoloBase, 40);
  std::vector<int> volumes;
  for (int i = 0; i < 5; ++i) {
    Ticks(1);
    volumes.push_back(Ch(1).Volume);
  }
  // Positions 0, 8, 16, 24, 32: swings 0, 21, 30, 21, 0; 40 + 30 clamps at 64.
  EXPECT_EQ(volumes, (std::vector<int>{40, 61, 64, 61, 40}));
}

// The parameter counts in units of 256 bytes: 0x10 is 4096 and 0x02 is 512. Without a note the
// running channel is moved too, and its fraction is cleared.
TEST_F(SequencerTest, SampleOffsetWithAndWithoutANote) {
  mod.At(0, 0, 1) = {428, 1, 0x9, 0x10};
  mod.At(0, 1, 1) = {0, 0, 0x9, 0x02};
  Play();
  Ticks(6);
  EXPECT_EQ(Ch(1).Active, 1);
  EXPECT_EQ(Ch(1).Position, 4096);
  Ch(1).Fraction = 77;
  Ticks(6);
  EXPECT_EQ(Ch(1).Position, 512);
  EXPECT_EQ(Ch(1).Fraction, 0);
}

// The loop of sample 2 starts at word 100 and is 200 words long, which gives the byte offsets 200
// and 600.
TEST_F(SequencerTest, SampleWithoutANoteTakesItsDataButKeepsPlaying) {
  mod.At(0, 0, 1) = {428, 1, 0, 0};
  mod.At(0, 1, 1) = {0, 2, 0, 0};
  mod.At(0, 1, 2) = {0, 2, 0, 0};  // an idle channel stays idle
  mod.At(0, 2, 1) = {0, 4, 0, 0};  // sample 4 is empty: only its volume counts
  mod.samples[3].volume = 12;
  Play();
  Ticks(6);
  Ch(1).Position = 300;
  Ticks(6);
  EXPECT_EQ(Ch(1).Active, 1);
  EXPECT_EQ(Ch(1).Position, 300);
  EXPECT_EQ(Ch(1).SampleData, SampleAt(2).Data);
  EXPECT_EQ(Ch(1).Looping, 1);
  EXPECT_EQ(Ch(1).LoopOffset, 200);
  EXPECT_EQ(Ch(1).EndOffset, 600);
  EXPECT_EQ(Ch(1).Volume, 50);
  EXPECT_EQ(Ch(1).SampleNumber, 1) << "from the last cell with a period";
  EXPECT_EQ(Ch(2).Active, 0);
  Ticks(6);
  EXPECT_EQ(Ch(1).Volume, 12);
  EXPECT_EQ(Ch(1).SampleData, SampleAt(2).Data);
}

// The loop starts at word 32, byte 64, which is also the end of the sample. A restart there would
// have no byte left to play, so the offset is moved back to 63.
TEST_F(SequencerTest, LoopOfNoLengthAtTheSampleEndRestartsInsideTheStoredBlock) {
  Sample& s = mod.SetSample(3, 64);
  s.loop_start_words = 32;
  s.loop_length_words = 0;
  mod.At(0, 0, 1) = {428, 3, 0, 0};
  Play();
  ASSERT_EQ(SampleAt(3).LoopStart, 64);
  ASSERT_EQ(SampleAt(3).LoopEnd, 64);
  Ticks(6);
  EXPECT_EQ(Ch(1).Looping, 1);
  EXPECT_EQ(Ch(1).EndOffset, 64);
  EXPECT_EQ(Ch(1).LoopOffset, 63) << "the last of the two zero bytes";
  EXPECT_EQ(rtl::Bytes(SampleAt(3).Data)[63], 0);
}

}  // namespace
}  // namespace modtest
