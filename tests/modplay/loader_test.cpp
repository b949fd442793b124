// The MOD loader: header fields, decoded cells, sample blocks, the count rule and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mod_builder.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "pc/runtime.h"

namespace modtest {
namespace {

using LoaderTest = ModuleTest;

// FLT4 and FLT8 set 4 and 8 channels but leave the format name empty. The module is unloaded after
// each case because the next load fills the same record.
TEST_F(LoaderTest, SignaturesSetChannelsAndFormatName) {
  struct Case {
    const char* signature;
    int channels;
    const char* format;
  };
  const Case cases[] = {
      {"M.K.", 4, "4-channel"}, {"M!K!", 4, "4-channel"}, {"FLT4", 4, ""},          {"8CHN", 8, "8-channel"},
      {"FLT8", 8, ""},          {"OCTA", 8, "8-channel"}, {"6CHN", 6, "6-channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    ModBuilder mod;
    mod.signature = c.signature;
    mod.channels = c.channels;
    // The last channel's cell of row 1 shows the row-major layout for every signature.
    mod.At(0, 1, c.channels) = {428, 0, 0xF, 3};
    ASSERT_EQ(Load(mod), -1);
    EXPECT_EQ(module.ChannelCount, c.channels);
    EXPECT_EQ(module.FormatName.View(), c.format);
    EXPECT_EQ(module.PatternCount, 1);
    EXPECT_EQ(CellAt(0, 1, c.channels).Period, 428);
    EXPECT_EQ(CellAt(0, 1, c.channels).Param, 3);
    UnloadModule(module);
  }
}

// Speed 6 and tempo 125 are the values a module starts with. Samples 1 and 5 count as two: the
// count is of slots in use, not the highest one used.
TEST_F(LoaderTest, RecordFieldsAfterLoading) {
  ModBuilder mod;
  mod.title = "AB";
  mod.orders = {0, 0, 0};
  mod.SetSample(1, 100);
  mod.SetSample(5, 20);
  auto bytes = mod.Bytes();
  ASSERT_EQ(LoadBytes(bytes), -1);
  EXPECT_EQ(module.FileName.View(), "DFDTA.DTF");
  EXPECT_EQ(module.FileSize, int32_t(bytes.size()));
  EXPECT_EQ(module.Speed, 6);
  EXPECT_EQ(module.Tempo, 125);
  EXPECT_EQ(module.SongLength, 3);
  EXPECT_EQ(module.SampleCount, 2);
  EXPECT_EQ(module.Row, 0);
  EXPECT_EQ(module.SongEnd, 0);
}

// A title of 20 bytes or a sample name of 22 fills its field with no closing NUL, so reading must
// stop at the capacity. Text after a NUL is dropped, while a control character such as 1 is kept.
TEST_F(LoaderTest, TitleAndSampleNamesStopAtNulOrCapacity) {
  ModBuilder mod;
  mod.title = "ABCDEFGHIJKLMNOPQRST";
  mod.samples[0].name = "0123456789012345678901";
  mod.samples[1].name = std::string("ab\0cd", 5);
  mod.samples[2].name = "\x01 x~";
  ASSERT_EQ(Load(mod), -1);
  EXPECT_EQ(module.Title.View(), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(SampleAt(1).Name.View(), "0123456789012345678901");
  EXPECT_EQ(SampleAt(2).Name.View(), "ab");
  EXPECT_EQ(SampleAt(3).Name.View(), "\x01 x~");
  EXPECT_EQ(SampleAt(4).Name.View(), "");
  UnloadModule(module);

  mod.title = std::string("\0BC", 3);
  ASSERT_EQ(Load(mod), -1);
  EXPECT_EQ(module.Title.View(), "");
}

// A length of 0x0100 words is 512 bytes: the first two are skipped, bytes 2 to 511 land at offsets
// 0 to 509, and offsets 510 and 511 hold zeros. The recorded length stays 512.
TEST_F(LoaderTest, SampleBlocksHoldTheBytesFromTheThirdOnThenTwoZeros) {
  ModBuilder mod;
  mod.samples[0].length_words = 0x0100;
  mod.samples[1].length_words = 0x8000;  // doubles to 0 in 16 bits: empty, nothing in the file
  mod.samples[2].length_words = 3;
  mod.samples[2].data = {10, 11, -12, 13, 14, -15};
  mod.samples[0].finetune = 0x0F;
  ASSERT_EQ(Load(mod), -1);

  EXPECT_EQ(module.SampleCount, 3) << "raw length words that are not zero";
  EXPECT_EQ(SampleAt(1).Length, 512);
  EXPECT_EQ(SampleAt(1).FineTune, 0x0F);
  EXPECT_EQ(SampleAt(2).Length, 0);
  EXPECT_TRUE(SampleAt(2).Data.IsNull());
  const uint8_t* first = rtl::Bytes(SampleAt(1).Data);
  // Byte n of the built sample is n * 7 + 1 in 8 bits, so offset 0 must hold byte 2, which is 15.
  for (int i = 0; i < 510; ++i) ASSERT_EQ(int8_t(first[i]), int8_t((i + 2) * 7 + 1)) << i;
  EXPECT_EQ(first[510], 0);
  EXPECT_EQ(first[511], 0);
  // Sample 3 follows sample 1 directly in the file.
  const int8_t* third = rtl::As<int8_t>(SampleAt(3).Data);
  EXPECT_EQ(std::vector<int8_t>(third, third + 6), (std::vector<int8_t>{-12, 13, 14, -15, 0, 0}));
}

// The file gives lengths and loops in words, the record in bytes. In the fourth case the loop runs
// from 600 to 1200 in a 1000-byte sample, so both ends move back by 200, to 400 and 1000. In the
// fifth, 1200 to 1300 becomes 600 to 1000, so the loop grows from 100 bytes to 400. Volumes above
// 64 are stored as 64.
TEST_F(LoaderTest, VolumesAndLoopCorrections) {
  struct Case {
    uint16_t length_words, loop_start_words, loop_length_words;
    uint8_t volume;
    int32_t loop_start, loop_end;
    uint8_t stored_volume;
  };
  const Case cases[] = {
      {500, 0, 1, 64, 0, 0, 64},          // loop end 2 <= 4: no loop
      {500, 1, 1, 10, 2, 0, 10},          // loop end 4: still no loop, the start stays
      {500, 50, 100, 200, 100, 300, 64},  // an ordinary loop; volume 200 becomes 64
      {500, 300, 300, 0, 400, 1000, 0},   // ends past the sample: shifted back
      {500, 600, 50, 65, 600, 1000, 64},  // starts past the end: both shifts
      {50, 0, 150, 1, 0, 100, 1},         // shifted below 0: starts at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length_words << " " << c.loop_start_words << " "
                                    << c.loop_length_words);
    ModBuilder mod;
    Sample& s = mod.samples[0];
    s.length_words = c.length_words;
    s.loop_start_words = c.loop_start_words;
    s.loop_length_words = c.loop_length_words;
    s.volume = c.volume;
    ASSERT_EQ(Load(mod), -1);
    EXPECT_EQ(SampleAt(1).Length, 2 * c.length_words);
    EXPECT_EQ(SampleAt(1).LoopStart, c.loop_start);
    EXPECT_EQ(SampleAt(1).LoopEnd, c.loop_end);
    EXPECT_EQ(SampleAt(1).Volume, c.stored_volume);
    UnloadModule(module);
  }
}

// Whole copies are added until they make at least 512 bytes: a 10-byte loop needs 52, as 51 give
// only 510, and a 200-byte loop needs three. The loop from 65400 to 65520 would need five copies
// of 120 bytes, ending at 66120, so it is left as it was.
TEST_F(LoaderTest, ShortLoopsAreWrittenOutAgainAfterTheirEnd) {
  struct Case {
    uint16_t length_words, loop_start_words, loop_length_words;
    int32_t unrolled_end;  // loop end + whole loops of at least 512 bytes, or as it was
  };
  const Case cases[] = {
      {20, 4, 4, 16 + 64 * 8},        // an 8-byte loop at the end of the sample
      {100, 10, 5, 30 + 52 * 10},     // a 10-byte loop in the middle: the bytes after it go
      {500, 50, 100, 300 + 3 * 200},  // 200 bytes
      {500, 0, 128, 256},             // 256 bytes: long enough as it is
      {500, 0, 1, 0},                 // no loop
      {32767, 32700, 60, 65520},      // the copies would pass 16-bit offsets
  };
  const size_t blocks = dos().blocks_allocated();
  const uint32_t free = rtl::MemAvail();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length_words << " " << c.loop_start_words << " "
                                    << c.loop_length_words);
    ModBuilder mod;
    Sample& s = mod.samples[0];
    s.length_words = c.length_words;
    s.loop_start_words = c.loop_start_words;
    s.loop_length_words = c.loop_length_words;
    ASSERT_EQ(Load(mod), -1);
    const SampleHeader& h = SampleAt(1);
    EXPECT_EQ(h.UnrolledEnd, c.unrolled_end);
    const int8_t* data = rtl::As<int8_t>(h.Data);
    for (int32_t i = 0; i < std::min(h.LoopEnd, h.Length - 2); ++i)
      ASSERT_EQ(data[i], int8_t((i + 2) * 7 + 1)) << "stored byte " << i;
    const int32_t loop = h.LoopEnd - h.LoopStart;
    // The copies continue the loop in step: with a loop from 20 to 30, offset 35 must equal offset
    // 25. Without a loop LoopEnd and UnrolledEnd are both 0, so the remainder by a zero length is
    // never taken.
    for (int32_t i = h.LoopEnd; i < h.UnrolledEnd; ++i)
      ASSERT_EQ(data[i], data[h.LoopStart + (i - h.LoopEnd) % loop]) << "copy byte " << i;
    UnloadModule(module);
    EXPECT_EQ(dos().blocks_allocated(), blocks);
    // Copies can make the block longer than the sample, so this also shows that unloading gives
    // back the enlarged size.
    EXPECT_EQ(rtl::MemAvail(), free);
  }
}

// The sides run left, right, right, left and start again after four channels. Eight channels in
// stereo, four on each side, get the same 246 as four channels in mono.
TEST_F(LoaderTest, SidesAndMixVolumes) {
  struct Case {
    const char* signature;
    int channels;
    uint8_t stereo;
    uint16_t mix_volume;
    const char* sides;
  };
  const Case cases[] = {
      {"M.K.", 4, 0, 246, "LRRL"},   {"M.K.", 4, 1, 502, "LRRL"},     {"6CHN", 6, 0, 160, "LRRLLR"},
      {"6CHN", 6, 1, 330, "LRRLLR"}, {"8CHN", 8, 0, 118, "LRRLLRRL"}, {"8CHN", 8, 1, 246, "LRRLLRRL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, stereo " << int(c.stereo));
    // This must be set before the load, which is when the mix volumes are worked out.
    StereoOutput = c.stereo;
    ModBuilder mod;
    mod.signature = c.signature;
    mod.channels = c.channels;
    ASSERT_EQ(Load(mod), -1);
    EXPECT_EQ(module.MixVolumeLeft, c.mix_volume);
    EXPECT_EQ(module.MixVolumeRight, c.mix_volume);
    std::string sides;
    for (int ch = 0; ch < c.channels; ++ch) {
      const ChannelPanning& pan = module.ChannelPan[ch];
      sides += pan.Left == 64 && pan.Right == 0 ? 'L' : pan.Left == 0 && pan.Right == 64 ? 'R' : '?';
      EXPECT_EQ(pan.Muted, 0);
    }
    EXPECT_EQ(sides, c.sides);
    EXPECT_EQ(module.ChannelPan[c.channels].Left, 0) << "channels past the count stay unset";
    UnloadModule(module);
  }
}

// The sample number is split: its high four bits lead byte 0 and its low four lead byte 2. The
// other 12 bits of the first two bytes are the period. So 1F FF 3C 50 is sample 0x13, or 19,
// period 4095, effect 12 and parameter 0x50. Effect 14 becomes 16 plus the high digit of its
// parameter, so EA3 is stored as effect 26 with parameter 3. Volume 255 and effect 32 stand for
// none.
TEST_F(LoaderTest, RawCellsDecode) {
  struct Case {
    std::array<uint8_t, 4> raw;
    PatternCell expected;  // period, sample, volume, effect, param, note, octave
  };
  const Case cases[] = {
      {{0x1F, 0xFF, 0x3C, 0x50}, {4095, 19, 64, 12, 0x50, 0, 2}},  // set volume 80 clamped
      {{0x01, 0xAC, 0x10, 0x00}, {428, 1, 40, 32, 0, 0, 4}},       // effect 0, param 0: none
      {{0x00, 0x00, 0x00, 0x37}, {0, 0, 255, 0, 0x37, 0, 0}},      // arpeggio kept
      {{0x00, 0x00, 0x0E, 0xA3}, {0, 0, 255, 26, 3, 0, 0}},        // EAx split
      {{0x00, 0x00, 0x0C, 0x20}, {0, 0, 32, 12, 0x20, 0, 0}},      // volume without a sample
      {{0x03, 0x58, 0x2F, 0x06}, {856, 2, 0, 15, 6, 0, 3}},        // sample of volume 0
      {{0x20, 0x71, 0x05, 0x01}, {113, 0, 255, 5, 1, 11, 5}},      // sample 32 names nothing
  };
  ModBuilder mod;
  mod.SetSample(1, 8, 40);
  mod.SetSample(2, 8, 0);
  // This sample's own volume is 12, so the 64 expected in the first cell can only come from its
  // set-volume effect.
  mod.SetSample(19, 8, 12);
  // Patterns and rows count from 0, channels from 1.
  for (size_t i = 0; i < std::size(cases); ++i) mod.Raw(0, int(i), 1, cases[i].raw);
  ASSERT_EQ(Load(mod), -1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const PatternCell& got = CellAt(0, int(i), 1);
    const PatternCell& want = cases[i].expected;
    EXPECT_EQ(got.Period, want.Period);
    EXPECT_EQ(got.Sample, want.Sample);
    EXPECT_EQ(got.Volume, want.Volume);
    EXPECT_EQ(got.Effect, want.Effect);
    EXPECT_EQ(got.Param, want.Param);
    EXPECT_EQ(got.Note, want.Note);
    EXPECT_EQ(got.Octave, want.Octave);
  }
}

// Periods fall as notes rise: 1712 is octave 2 note 0, and 1711 already belongs to note 1. A
// period above 1712 also gives octave 2 note 0, and those below 57 give octave 7 note 0, except
// that 0 gives octave 0 note 0.
TEST(FindNote, FirstTableEntryAtOrBelowThePeriod) {
  struct Case {
    uint16_t period;
    uint8_t octave, note;
  };
  const Case cases[] = {
      {1000, 2, 10}, {856, 3, 0},  {50, 7, 0},  {0, 0, 0},  {4095, 2, 0},
      {1712, 2, 0},  {1711, 2, 1}, {57, 6, 11}, {56, 7, 0}, {429, 4, 0},
  };
  for (const Case& c : cases) {
    PatternCell cell{};
    cell.Period = c.period;
    // A leftover note shows that period 0 clears the field and does not merely leave it alone.
    cell.Note = 9;
    FindNote(cell);
    EXPECT_EQ(cell.Octave, c.octave) << c.period;
    EXPECT_EQ(cell.Note, c.note) << c.period;
  }
}

// The count is what the file holds beyond the 1084-byte header and the sample lengths, divided by
// the 1024 bytes of a four-channel pattern and rounded down. One pattern written and 3000 bytes
// trailing leave 4024, which makes 3.
TEST_F(LoaderTest, PatternCountFromFileSize) {
  struct Case {
    int patterns_written;
    size_t trailing;
    uint16_t count;
  };
  // 5000 bytes of samples: with two patterns the file is 1084 + 2048 + 5000 = 8132 bytes.
  const Case cases[] = {{2, 0, 2}, {2, 500, 2}, {2, 1023, 2}, {2, 1024, 3}, {1, 3000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.patterns_written << " + " << c.trailing);
    ModBuilder mod;
    mod.patterns = c.patterns_written;
    mod.orders = {0, 1};
    mod.SetSample(1, 3000);
    mod.SetSample(2, 2000);
    mod.trailing.assign(c.trailing, 0);
    auto bytes = mod.Bytes();
    if (c.patterns_written == 2 && c.trailing == 0) {
      ASSERT_EQ(bytes.size(), 8132u);
    }
    ASSERT_EQ(LoadBytes(bytes), -1);
    EXPECT_EQ(module.PatternCount, c.count);
    UnloadModule(module);
  }
}

// The file is 3632 bytes. Less the header and 600 bytes of sample, 1948 remain, which is one whole
// pattern. The orders name only pattern 0, so the load still succeeds.
TEST_F(LoaderTest, FileCutShortByLessThanAPatternLosesOnePatternSilently) {
  ModBuilder mod;
  mod.patterns = 2;
  mod.SetSample(1, 600);
  auto bytes = mod.Bytes();
  bytes.resize(bytes.size() - 100);
  ASSERT_EQ(LoadBytes(bytes), -1);
  EXPECT_EQ(module.PatternCount, 1);
  // The sample step starts where the second pattern was: its first bytes are cells.
  const uint8_t* data = rtl::Bytes(SampleAt(1).Data);
  EXPECT_EQ(data[0], bytes[1084 + 1024 + 2]);
}

// Each case spoils one thing in a module that otherwise loads. The header takes 1084 bytes, so
// 1083 is one short. In the case without a whole pattern, 4084 bytes less the header and 2000 of
// sample leave 1000, under the 1024 of a pattern.
TEST_F(LoaderTest, UnusableFilesAreNotAModFile) {
  struct Case {
    const char* what;
    std::function<void(ModBuilder&)> change;
    size_t cut_to = 0;  // file size after cutting; 0 = whole
  };
  const Case cases[] = {
      {"1083 bytes", [](ModBuilder&) {}, 1083},
      {"M.K and NUL", [](ModBuilder& m) { m.signature = std::string("M.K\0", 4); }},
      {"lower case", [](ModBuilder& m) { m.signature = "m.k."; }},
      {"song length 0", [](ModBuilder& m) { m.song_length = 0; }},
      {"song length 129", [](ModBuilder& m) { m.song_length = 129; }},
      {"order past the patterns",
       [](ModBuilder& m) {
         m.orders = {0, 1};
       }},
      // Shorter than header, pattern and samples by less than a pattern: no pattern at all.
      {"no whole pattern", [](ModBuilder& m) { m.SetSample(1, 2000); }, 1084 + 1000 + 2000},
      {"256 patterns keep 0 in 8 bits", [](ModBuilder& m) { m.patterns = 256; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModBuilder mod;
    c.change(mod);
    std::vector<uint8_t> bytes = mod.Bytes();
    if (c.cut_to) bytes.resize(c.cut_to);
    size_t blocks = dos().blocks_allocated();
    uint32_t free = rtl::MemAvail();
    size_t console_before = machine.console().size();
    EXPECT_EQ(LoadBytes(bytes), 2);
    EXPECT_EQ(machine.console().substr(console_before), "\nERROR: Not a .MOD file or it is corrupt!\n");
    EXPECT_EQ(dos().blocks_allocated(), blocks);
    EXPECT_EQ(rtl::MemAvail(), free);
  }
}

// Position 2 names pattern 9, which does not exist, but a song length of 2 means that only
// positions 0 and 1 are checked.
TEST_F(LoaderTest, OrdersPastTheSongLengthAreNotChecked) {
  ModBuilder mod;
  mod.orders = {0, 0, 9};
  mod.song_length = 2;
  EXPECT_EQ(Load(mod), -1);
}

TEST_F(LoaderTest, EveryReportedErrorPrintsItsLineAndReleasesTheModule) {
  const char* messages[] = {
      "ERROR: Not a .MOD file or it is corrupt!",
      "ERROR: Could not read the file header!",
      "ERROR: Could not read the patterns!",
      "ERROR: Could not load the samples!",
      "ERROR: Not enough conventional mem for the samples!",
  };
  size_t empty_heap = dos().blocks_allocated();
  for (int code = 1; code <= 5; ++code) {
    SCOPED_TRACE(code);
    ModBuilder mod;
    mod.patterns = 2;
    mod.SetSample(1, 64);
    ASSERT_EQ(Load(mod), -1);
    size_t loaded = dos().blocks_allocated();
    // One block for each of the two tables, one for each channel of each pattern, and one for the
    // sample.
    ASSERT_EQ(loaded, empty_heap + 1 + 1 + 2 * 4 + 1);
    size_t console_before = machine.console().size();
    EXPECT_EQ(test::ExitCodeOf([&] { ReportLoadError(code, module); }), 2);
    EXPECT_EQ(machine.console().substr(console_before), std::string("\n") + messages[code - 1] + "\n");
    // Code 1 comes before anything is allocated and releases nothing.
    EXPECT_EQ(dos().blocks_allocated(), code == 1 ? loaded : empty_heap);
    // Left loaded, the module's blocks would upset the count in the next round.
    if (code == 1) UnloadModule(module);
    EXPECT_EQ(dos().blocks_allocated(), empty_heap);
  }
}

TEST_F(LoaderTest, UnloadReleasesEveryBlockAndZeroesTheRecord) {
  size_t blocks = dos().blocks_allocated();
  uint32_t free = rtl::MemAvail();
  ModBuilder mod;
  mod.signature = "6CHN";
  mod.channels = 6;
  mod.patterns = 3;
  mod.orders = {2, 1};
  mod.SetSample(1, 100);
  // One word is the shortest sample that is not empty. Both its bytes are skipped ones, yet it
  // gets a block, so two sample blocks are counted below.
  mod.SetSample(31, 2);
  ASSERT_EQ(Load(mod), -1);
  EXPECT_EQ(dos().blocks_allocated(), blocks + 1 + 1 + 3 * 6 + 2);
  UnloadModule(module);
  EXPECT_EQ(dos().blocks_allocated(), blocks);
  EXPECT_EQ(rtl::MemAvail(), free);
  EXPECT_EQ(module.Title.View(), "");
  EXPECT_EQ(module.FileName.View(), "");
  EXPECT_EQ(module.FileSize, 0);
  EXPECT_EQ(module.ChannelCount, 0);
  EXPECT_EQ(module.PatternCount, 0);
  EXPECT_TRUE(module.Samples.IsNull());
  EXPECT_TRUE(module.Patterns.IsNull());
  EXPECT_EQ(module.MixVolumeLeft, 0);
  EXPECT_EQ(module.Speed, 0);
}

TEST_F(LoaderTest, MissingFileStopsThroughTheRunTime) {
  // Exit code 2 is also what the loader's own errors give, so only the console text shows that the
  // run time stopped the program.
  EXPECT_EQ(test::ExitCodeOf([&] { LoadModule("NOFILE.MOD", module); }), 2);
  EXPECT_NE(machine.console().find("Runtime error 2"), std::string::npos);
}

// A heap of 64 KiB: after the tables and the four pattern blocks, the free heap less the
// reserve is what the samples may take.
class SampleMemoryTest : public ModuleTest {
 protected:
  SampleMemoryTest() : ModuleTest(64) {}

  // Loads a module without samples and measures the heap while its tables and pattern blocks are
  // held, less the reserve of 10240 bytes. The result holds only for modules with the same number
  // of channels and patterns, so the tests that use it leave both at their defaults.
  uint32_t RoomForSamples() {
    ModBuilder mod;
    EXPECT_EQ(Load(mod), -1);
    uint32_t room = rtl::MemAvail() - 10240;
    UnloadModule(module);
    return room;
  }
};

TEST_F(SampleMemoryTest, TotalAgainstFreeHeapLessTheReserve) {
  const uint32_t room = RoomForSamples();
  const size_t blocks = dos().blocks_allocated();
  for (uint32_t total : {room, room + 8}) {
    SCOPED_TRACE(total);
    ModBuilder mod;
    // Neither sample reaches the limit alone, so the check has to add up their lengths.
    mod.SetSample(1, total - 1000);
    mod.SetSample(7, 1000);
    size_t console_before = machine.console().size();
    int code = Load(mod);
    if (total == room) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(SampleAt(1).Length, int32_t(total - 1000));
      UnloadModule(module);
    } else {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(machine.console().substr(console_before),
                "\nERROR: Not enough conventional mem for the samples!\n");
    }
    EXPECT_EQ(dos().blocks_allocated(), blocks);
  }
}

TEST_F(SampleMemoryTest, LoopCopiesTakeOnlyHeapToSpare) {
  const uint32_t room = RoomForSamples();
  for (uint32_t total : {room, room - 1000}) {
    SCOPED_TRACE(total);
    ModBuilder mod;
    Sample& s = mod.SetSample(1, total);
    // The loop is 8 words, or 16 bytes, so 32 copies make the 512 bytes. When the sample takes all
    // the room, the load still succeeds but the copies are left out; with 1000 bytes to spare they
    // fit.
    s.loop_start_words = uint16_t(total / 2 - 8);  // the last 16 bytes
    s.loop_length_words = 8;
    ASSERT_EQ(Load(mod), -1);
    const int32_t end = SampleAt(1).LoopEnd;
    EXPECT_EQ(end, SampleAt(1).Length);
    EXPECT_EQ(SampleAt(1).UnrolledEnd, total == room ? end : end + 32 * 16);
    UnloadModule(module);
  }
}

TEST_F(SampleMemoryTest, OneSampleLargerThanTheLargestFreeBlock) {
  // Free heap in two pieces, each smaller than the sample; together big enough.
  pc::FarPtr low = rtl::GetMem(30000);
  // This small block keeps the 30000 bytes freed next from joining the rest of the free heap.
  pc::FarPtr pin = rtl::GetMem(16);
  rtl::FreeMem(low, 30000);
  ASSERT_LT(rtl::MaxAvail(), 40000u);
  const size_t blocks = dos().blocks_allocated();
  ModBuilder mod;
  mod.SetSample(1, 40000);
  // Comparing only the total with the free heap would let this sample through, so the largest
  // single block has to count as well.
  EXPECT_EQ(Load(mod), 2);
  EXPECT_NE(machine.console().find("Not enough conventional mem"), std::string::npos);
  EXPECT_EQ(dos().blocks_allocated(), blocks);
  rtl::FreeMem(pin, 16);
}

}  // namespace
}  // namespace modtest
