// The score compiler: how text becomes cells, and which mistakes it refuses.
#include <gtest/gtest.h>

#include <string>

#include "song/score.h"

namespace {

using song::Cell;

// Three tests look up rows of this text by number, so an edit here moves their expectations.
// Sample numbers and effects are hexadecimal, volumes decimal. In beat the eight-step patterns
// repeat down to row 63. Tune lays its tokens end to end: A-2 takes rows 0-1, the dot 2-3, the
// chord 4, the braces 5-8 and G#3 9-10.
const char* kScore = R"(
title tiny   # comments start a word
mix 8 50
sample 01 kick 64
sample 12 bass 40
chord m 12
track beat
  steps 01 C-3 x...4...
  steps 01 D-3 xxxxxxxx     # only fills rows still empty
  fx 1 F03
end
track tune
  seq 12 A-2*2:C20:401 .*2:A01 [Cm]*1 {C-3,E-3}*4/2:037 G#3*2::E12
  60 --- .. D00
end
track echo from tune
  clear 0 1
end
pattern one beat tune - -
pattern two beat tune>1*50+1 echo - | beat tune - tune-12
pattern three beat/echo - - - | - - - -
order one two one three
)";

Cell note(int n, int s, int fx = 0, int param = 0) { return Cell{n, s, fx, param}; }
// Notes count semitones with C-2 at 12, so octave 3 starts at 24 and A-2 is 12 + 9 = 21. The
// highest accepted is B-3, 35.
constexpr int kC3 = 24, kD3 = 26, kA2 = 21, kE3 = 28, kGs3 = 32;

TEST(Score, ExpandsTokensIntoCells) {
  auto score = song::parseScore(kScore);
  EXPECT_EQ(score.title, "tiny");
  const auto& beat = score.tracks.at("beat");
  EXPECT_EQ(beat[0], note(kC3, 1));
  EXPECT_EQ(beat[1], note(kD3, 1, 0xF, 3));
  EXPECT_EQ(beat[4], note(kC3, 1, 0xC, 28));
  EXPECT_EQ(beat[63], note(kD3, 1));

  const auto& t = score.tracks.at("tune");
  // One entry for each row from 0. The braces fill 4 rows in slots of 2, so C-3 lands on row 5 and
  // E-3 on row 7. The empty first effect in ::E12 leaves the struck row plain and puts E12 on the
  // held one.
  const Cell expected[] = {
      note(kA2, 0x12, 0xC, 0x20),
      note(-1, 0, 4, 1),  // held note, then the continuation effect
      note(-1, 0, 0xA, 1),
      note(-1, 0, 0xA, 1),  // '.' with one effect keeps it on every row
      note(12, 0x12),       // Cm voiced with its root at C-2
      note(kC3, 0x12, 0, 0x37),
      Cell{},
      note(kE3, 0x12, 0, 0x37),
      Cell{},
      note(kGs3, 0x12),
      note(-1, 0, 0xE, 0x12),
  };
  for (size_t r = 0; r < std::size(expected); ++r) EXPECT_EQ(t[r], expected[r]) << "row " << r;
  EXPECT_TRUE(t[11].empty());
  EXPECT_EQ(t[60], note(-1, 0, 0xD, 0));
  EXPECT_TRUE(score.tracks.at("echo")[0].empty());
  EXPECT_EQ(score.tracks.at("echo")[2], t[2]);
}

TEST(Score, ArrangesFourAndEightChannels) {
  auto score = song::parseScore(kScore);
  auto four = song::arrange(score, 4);
  ASSERT_EQ(four.patterns.size(), 3u) << "repeated patterns are stored once";
  EXPECT_EQ(four.order, (std::vector<int>{0, 1, 0, 2}));
  EXPECT_EQ(four.volumes[0x12], 40);

  // The copy starts one row late, so tune's row 0 is on row 1: A-2 goes from 21 to 22, and C20, 32
  // in decimal, halves to 16. Tune's row 4 has no volume effect, so row 5 gets half of the
  // sample's 40, 20.
  const auto& moved = four.patterns[1][1];  // tune>1*50+1
  EXPECT_TRUE(moved[0].empty());
  EXPECT_EQ(moved[1], note(kA2 + 1, 0x12, 0xC, 16)) << "delayed, raised, volume halved";
  EXPECT_EQ(moved[2], note(-1, 0, 4, 1));
  EXPECT_EQ(moved[5], note(13, 0x12, 0xC, 20)) << "struck notes get an explicit volume";
  EXPECT_TRUE(moved[61].empty()) << "copies drop their pattern breaks";

  // The mix line names 8, so it changes the volumes here and not in the 4-channel file: 40 becomes
  // 20 and C20 becomes C10. Channel index 7 is tune-12, which lowers A-2 from 21 to 9.
  auto eight = song::arrange(score, 8);
  EXPECT_EQ(eight.volumes[0x12], 20) << "mix 8 50";
  EXPECT_EQ(eight.patterns[1][7][0].note, kA2 - 12);
  EXPECT_EQ(eight.patterns[1][7][0].param, 0x10) << "the mix scales set-volume too";
  EXPECT_TRUE(eight.patterns[1][6][0].empty());
  EXPECT_EQ(four.patterns[2][0], four.patterns[0][0]) << "a/b: a in the 4-channel file";
  // The whole track can be compared despite the mix, because clear removed the one C effect echo
  // took from tune.
  EXPECT_EQ(eight.patterns[2][0], score.tracks.at("echo")) << "a/b: b in the 8-channel file";
}

TEST(Score, EncodesCellsLikeProTracker) {
  auto score = song::parseScore(kScore);
  std::map<int, song::SampleData> samples;
  samples[1] = {{0, 0, 5, 6}, 0, 0};
  samples[0x12] = {std::vector<int8_t>(8, 0), 2, 4};
  auto bytes = song::writeModule(score, song::arrange(score, 4), samples);
  // A header of 1084 bytes, 3 patterns of 64 rows by 4 channels by 4 bytes, then 4 + 8 bytes of
  // samples.
  ASSERT_EQ(bytes.size(), 1084u + 3 * 1024 + 12);
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
  // Slots count from 1 and take 30 bytes each after the 20-byte title, so sample 0x12 has index
  // 0x11. Sizes given in bytes are halved: length 8 gives 4, loop 2 and 4 give 1 and 2.
  const uint8_t* bass = &bytes[20 + 30 * 0x11];
  EXPECT_EQ(bass[23], 4) << "length in words";
  EXPECT_EQ(bass[27], 1) << "loop start in words";
  EXPECT_EQ(bass[29], 2) << "loop length in words";
  EXPECT_EQ(bytes[20 + 30 * 2 + 29], 1) << "unused slots loop one word";
  // Row 0, channel 2 of pattern 0: A-2 (period 254) with sample 0x12 and C20.
  const uint8_t* c = &bytes[1084 + 4];
  // The sample number is split: its high digit 1 shares c[0] with the period's top bits, 0 for
  // 254, and its low digit 2 shares c[2] with effect C.
  EXPECT_EQ(c[0], 0x10);
  EXPECT_EQ(c[1], 254);
  EXPECT_EQ(c[2], 0x2C);
  EXPECT_EQ(c[3], 0x20);
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_EQ(bytes[1084 + 3072 + 2], 5) << "sample data follows the patterns in slot order";
}

// Fails when compile returns normally or the message lacks complaint. An exception of another type
// escapes to the test framework. text only labels the failure.
template <typename F>
void expectComplaint(F&& compile, const std::string& text, const char* complaint) {
  try {
    compile();
    ADD_FAILURE() << "accepted: " << text;
  } catch (const song::ScoreError& e) {
    EXPECT_NE(std::string(e.what()).find(complaint), std::string::npos) << e.what();
  }
}

TEST(Score, RefusesMistakes) {
  const std::string head = "sample 01 kick 64\nchord m 01\n";
  // Several cases sit one past a limit: 60 + 5 rows make 65, a bar's rows end at 15, 64 rows hold
  // four bars and not five, and 6*65 runs one row over.
  const struct {
    const char* text;
    const char* complaint;
  } cases[] = {
      {"track a\n seq 01 H-2\nend\n", "bad note"},
      {"track a\n seq 01 C-4\nend\n", "bad note"},
      {"track a\n seq 01 C-2*60 D-2*5\nend\n", "past row 63"},
      {"track a\n seq 01 [G]\nend\n", "no sample declared for chord"},
      {"track a\n seq 01 C-2:C10\n fx 0 A01\nend\n", "already has an effect"},
      {"track a\n seq 02 C-2\nend\n", "undeclared sample"},
      {"track a\n steps 01 C-3 x.o.\nend\n", "bad step"},
      {"track a\n", "not closed"},
      {"pattern p a - - -\n", "unknown track"},
      {"track a\nend\npattern p a - | - -\n", "fourth channel"},
      {"track a\nend\npattern p a - -\n", "4 or 8 channels"},
      {"track a\nend\npattern p a/b - - -\n", "unknown track"},
      {"track a\nend\npattern p a - - - | a/a - - -\n", "first four channels"},
      {"sample 01 snare 64\n", "declared twice"},
      {"frobnicate\n", "unknown directive"},
      {"track a\n stabs 01 16 C\nend\n", "within a bar"},
      {"track a\n stabs 01 0 Cdim\nend\n", "bad chord"},
      {"track a\n stabs 01 0 C C C C C\nend\n", "more chords than bars"},
      {"groove g 6,0\n", "row speeds of 1..31"},
      {"groove g 6*65\n", "row speeds of 1..31"},
      {"groove g 6\ngroove g 7\n", "defined twice"},
      {"groove g 6\nspeeds p g\n", "unknown pattern"},
      {"track a\nend\npattern p a - - -\nspeeds p g\n", "unknown groove"},
  };
  for (const auto& c : cases) expectComplaint([&] { song::parseScore(head + c.text); }, c.text, c.complaint);
}

// A groove writes its speeds where they change, each file its own, into whichever channel
// has its effect column free on that row; a row with none is refused.
TEST(Score, WritesAGroovesSpeedsWhereTheyChange) {
  // Swing's first group is 4 rows played twice, and 6*56 brings its 8 rows to 64. The speed
  // changes on rows 0, 1, 4 and 5 only, as row 8 goes on with 6. C20 fills the effect column of
  // just the struck row, so on row 0 channel 3 is the free one.
  const std::string base = R"(
sample 01 kick 64
track busy
  seq 01 C-2*64:C20
end
track half
  seq 01 C-2*32:C20
end
groove swing 7,6,6,6*2 6*56
groove even 6
pattern p busy half - busy | busy half - -
speeds p swing/even
order p
)";
  auto score = song::parseScore(base);
  auto four = song::arrange(score, 4), eight = song::arrange(score, 8);
  // 0 means no channel sets a speed on the row, -1 that several do, so a speed written twice fails
  // too.
  auto speedAt = [](const song::Arrangement& a, int row) {
    int found = 0, speed = -1;
    for (const auto& t : a.patterns[0])
      if (t[row].fx == 0xF) ++found, speed = t[row].param;
    return found == 1 ? speed : found == 0 ? 0 : -1;
  };
  const int rows[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 40};
  const int expected[] = {7, 6, 0, 0, 7, 6, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(speedAt(four, rows[i]), expected[i]) << "row " << rows[i];
  EXPECT_EQ(four.patterns[0][2][0].fx, 0xF) << "the last channel with a free effect column takes it";
  EXPECT_EQ(four.patterns[0][2][0].note, -1);
  EXPECT_EQ(speedAt(eight, 0), 6);
  EXPECT_EQ(speedAt(eight, 1), 0);

  expectComplaint(
      [&] {
        song::arrange(song::parseScore(base + "pattern q busy busy busy busy\nspeeds q swing\norder q\n"), 4);
      },
      "four busy channels", "no free effect column");
}

// Two channels trade a tune and its chords halfway (a~b), a track can start from a later
// row (<N), a pattern can end early (length) and a file can pan a channel (pan): each
// written into the cells the players read.
TEST(Score, TradesHalvesCutsPatternsAndPans) {
  // The notes tell which row was copied: tune is 12, 14, 16, 17 in blocks of 16 rows, chords 19
  // then 21. A traded half keeps its own rows, so channel 1 at row 32 plays chords' row 32, 21,
  // and not its start, 19.
  const std::string text = R"(
sample 01 kick 64
track tune
  seq 01 C-2*16:C20 D-2*16 E-2*16 F-2*16
end
track chords
  seq 01 G-2*32 A-2*32
end
pattern p tune~chords chords~tune tune<16 tune | - - tune -
length p 40
pan 8 2 FF
pan 8 7 00
order p
)";
  auto score = song::parseScore(text);
  auto four = song::arrange(score, 4), eight = song::arrange(score, 8);
  const auto& chans = four.patterns[0];
  EXPECT_EQ(chans[0][0], note(12, 1, 0xC, 0x20)) << "the tune's first half in channel 1";
  EXPECT_EQ(chans[0][32], note(21, 1)) << "then the chords";
  EXPECT_EQ(chans[1][0], note(19, 1));
  EXPECT_EQ(chans[1][32], note(16, 1)) << "and the other way round in channel 2";
  EXPECT_EQ(chans[2][0], note(14, 1)) << "<16 starts at the tune's row 16";
  EXPECT_TRUE(chans[2][48].empty()) << "and runs out 16 rows early";
  int breaks = 0;
  for (const auto& t : chans) {
    breaks += t[39].fx == 0xD;
    for (int r = 0; r < 64; ++r) EXPECT_TRUE(r == 39 || t[r].fx != 0xD) << "row " << r;
  }
  EXPECT_EQ(breaks, 1) << "one break, on row 39";
  for (const auto& t : chans)
    for (const auto& c : t) EXPECT_NE(c.fx, 0x8) << "the 4-channel file pans nothing";
  EXPECT_EQ(eight.patterns[0][1][0], note(19, 1, 0x8, 0xFF)) << "the first row of channel 2";
  EXPECT_EQ(eight.patterns[0][6][1], note(-1, 0, 0x8, 0x00)) << "channel 7's row 0 holds a volume";

  const std::string head = "sample 01 kick 64\ntrack a\nend\npattern p a - - -\n";
  expectComplaint([&] { song::parseScore(head + "length q 10\n"); }, "length q", "unknown pattern");
  expectComplaint([&] { song::parseScore(head + "length p 65\n"); }, "length p 65", "1..64 rows");
  expectComplaint([&] { song::parseScore(head + "pan 4 5 00\n"); }, "pan 4 5", "pan needs a channel");
  expectComplaint([&] { song::parseScore(head + "pattern q a~ - - -\n"); }, "a~", "two tracks around one");
}

// Chord stabs: the root in octave 2, the third and fifth as an arpeggio, on each bar's rows.
TEST(Score, StrikesChordStabsOnTheBarsRows) {
  // Bars are 16 rows, so Am strikes rows 2 and 14, and F# starts at 16 + 2 = 18. Am carries 0x37,
  // 3 and 7 semitones above the root; the major F# carries 0x47. Row 34 falls in the third bar,
  // which has no chord.
  auto score = song::parseScore("sample 0B pluck 40\ntrack t\n stabs 0B 2,14 Am F#\n steps 0B C-3 x\nend\n");
  const auto& t = score.tracks.at("t");
  EXPECT_EQ(t[2], note(12 + 9, 0xB, 0, 0x37));
  EXPECT_EQ(t[14], note(12 + 9, 0xB, 0, 0x37));
  EXPECT_EQ(t[18], note(12 + 6, 0xB, 0, 0x47));
  EXPECT_EQ(t[34], note(kC3, 0xB)) << "past the chords, the drum steps";
  EXPECT_EQ(t[0], note(kC3, 0xB));
}

TEST(Score, RefusesArrangementsThePlayerCannotTake) {
  // B-3 is 35, the top note, so a+1 asks for 36.
  const std::string base = "sample 01 kick 64\ntrack a\n seq 01 B-3\nend\n";
  const struct {
    const char* text;
    const char* complaint;
  } cases[] = {
      {"pattern p a+1 - - -\norder p\n", "transposed out of"},
      {"pattern p a - - -\norder q\n", "unknown pattern"},
      {"pattern p a - - -\n", "order list"},
  };
  for (const auto& c : cases)
    expectComplaint([&] { song::arrange(song::parseScore(base + c.text), 4); }, c.text, c.complaint);
}

}  // namespace
