// Checks the two generated soundtrack modules the way the players read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct ModuleCase {
  const char* file;
  int channels;
  const char* signature;
  double tickSeconds;  // one mixing block of the program that plays the file
  // Whether the melody plays twice, in a left and a right channel, to sit in the middle;
  // otherwise it takes turns between the two sides and no channel doubles another.
  bool melodyDoubled;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.file; }

class ModuleFile : public ::testing::TestWithParam<ModuleCase> {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(ZEPHOR_DATA_DIR) + "/" + GetParam().file, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().file << " was not generated";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // 20 bytes of title, 31 sample headers of 30, the song length, one more byte, 128 orders and a
    // 4-byte signature make 1084; patterns follow.
    ASSERT_GT(bytes.size(), 1084u);
    channels = GetParam().channels;
    // Takes the highest number in all 128 entries, not just those the song plays, as the file's
    // pattern data is sized by it: a highest entry of 9 means 10 patterns.
    for (int i = 0; i < 128; ++i) patternCount = std::max(patternCount, bytes[952 + i] + 1);
  }

  // Lengths are stored big-endian in units of two bytes; this returns bytes, so 01 00 gives 512.
  size_t word(size_t at) const { return 2 * (size_t{bytes[at]} << 8 | bytes[at + 1]); }
  // Counts samples from 0, while cells number them from 1, so a cell's sample number needs 1 taken
  // off first.
  size_t header(int s) const { return 20 + 30 * static_cast<size_t>(s); }
  // A pattern takes 1024 bytes with 4 channels and 2048 with 8.
  size_t patternStart(int p) const { return 1084 + static_cast<size_t>(p) * 64 * channels * 4; }
  const uint8_t* cell(int pattern, int row, int ch) const {
    // Unchecked: pattern, row and channel must be in range.
    return &bytes[patternStart(pattern) + (static_cast<size_t>(row) * channels + ch) * 4];
  }

  static int period(const uint8_t* c) { return (c[0] & 0x0F) << 8 | c[1]; }
  std::set<int> melodySamples() const {
    std::set<int> melody;
    for (int s = 0; s < 31; ++s) {
      const std::string name(bytes.begin() + static_cast<long>(header(s)),
                             bytes.begin() + static_cast<long>(header(s)) + 22);
      if (name.rfind("lead", 0) == 0 || name.rfind("flute", 0) == 0) melody.insert(s + 1);
    }
    return melody;
  }

  std::vector<uint8_t> bytes;
  int channels = 4;
  int patternCount = 0;
};

TEST_P(ModuleFile, LayoutAddsUp) {
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), GetParam().signature);
  int songLength = bytes[950];
  ASSERT_GE(songLength, 1);
  ASSERT_LE(songLength, 128);
  EXPECT_EQ(bytes[951], 127);
  for (int i = 0; i < songLength; ++i) EXPECT_LT(bytes[952 + i], patternCount);

  // Sample data follows the last pattern, packed in header order, so total is also the offset of
  // the next sample.
  size_t sampleStart = patternStart(patternCount);
  size_t total = 0;
  for (int s = 0; s < 31; ++s) {
    size_t h = header(s), len = word(h + 22), loopStart = word(h + 26), loopLen = word(h + 28);
    SCOPED_TRACE("sample " + std::to_string(s + 1));
    EXPECT_EQ(bytes[h + 24], 0) << "finetune";
    EXPECT_LE(bytes[h + 25], 64) << "volume";
    // Not implied by the field: word() can return up to 131070.
    EXPECT_LE(len, 65534u);
    if (len == 0) continue;
    // Guards the two reads below.
    ASSERT_LE(sampleStart + total + 2, bytes.size());
    EXPECT_EQ(bytes[sampleStart + total], 0);
    EXPECT_EQ(bytes[sampleStart + total + 1], 0);
    // A loop length of one word, 2 bytes, is the format's way of saying no loop.
    if (loopLen > 2) {
      EXPECT_LE(loopStart + loopLen, len) << "loop leaves the sample";
    }
    total += len;
  }
  EXPECT_GT(total, 0u);
  EXPECT_LE(total, 200u * 1024);
  EXPECT_EQ(bytes.size(), sampleStart + total);
}

// The SB player knows periods C-1..B-3 only, takes Fxx as speed only, and
// has no finetune; anything outside that would play differently there.
TEST_P(ModuleFile, NotesAndSpeedsSuitThePlayer) {
  // Three octaves of twelve notes; the period halves with each octave, as in 856, 428, 214.
  static const std::set<int> periods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  for (int p = 0; p < patternCount; ++p)
    for (int r = 0; r < 64; ++r)
      for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* c = cell(p, r, ch);
        // The sample number is split around the period: 10 D6 2C 40 is period 0x0D6 = 214, sample
        // 0x10 | 2 = 18, effect C with parameter 0x40.
        int period = (c[0] & 0x0F) << 8 | c[1];
        int sample = (c[0] & 0xF0) | c[2] >> 4;
        if (period) {
          EXPECT_TRUE(periods.count(period)) << "pattern " << p << " row " << r << " period " << period;
        }
        if (sample) {
          EXPECT_GT(word(header(sample - 1) + 22), 0u) << "note uses empty sample " << sample;
        }
        if ((c[2] & 0x0F) == 0xF) {
          EXPECT_TRUE(c[3] >= 1 && c[3] <= 31) << "F" << int(c[3]);
        }
      }
}

// Walks the order list as the player does, at the program's real tick, until a
// position repeats: the last chord rings through the show's closing fade, so the
// song loops only after the show has ended.
TEST_P(ModuleFile, PlaysAboutFourMinutesThenLoopsToTheStart) {
  int songLength = bytes[950];
  int order = 0, row = 0, speed = 6;
  long ticks = 0;
  std::set<std::pair<int, int>> seen;
  // Ends at the first order and row met twice, leaving that pair in order and row for the checks
  // below.
  while (seen.insert({order, row}).second) {
    int pattern = bytes[952 + order];
    // Gathered over all channels first, since a jump or break acts only once the row has been
    // played.
    int jump = -1, breakRow = -1;
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t* c = cell(pattern, row, ch);
      int fx = c[2] & 0x0F, param = c[3];
      if (fx == 0xF && param > 0 && param < 32) speed = param;
      if (fx == 0xB) jump = param;
      // The break row is written in decimal digits: 0x16 means row 16, not 22.
      if (fx == 0xD) breakRow = (param >> 4) * 10 + (param & 0x0F);
    }
    // A speed set on this row already counts for it.
    ticks += speed;
    if (jump >= 0 || breakRow >= 0) {
      // With both on one row, the jump picks the position and the break the row.
      order = jump >= 0 ? jump : order + 1;
      row = breakRow >= 0 ? breakRow : 0;
    } else if (++row == 64) {
      row = 0;
      ++order;
    }
    if (order >= songLength) order = 0;
  }
  EXPECT_EQ(order, 0) << "the song should loop back to its start";
  EXPECT_EQ(row, 0);
  // About 12375 ticks at 0.020 s, or 12471 at 441 / 22222 s.
  EXPECT_NEAR(ticks * GetParam().tickSeconds, 247.5, 1.5);
}

TEST_P(ModuleFile, UsesTheWholeEffectSet) {
  std::set<std::string> found;
  for (int p = 0; p < patternCount; ++p)
    for (int r = 0; r < 64; ++r)
      for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* c = cell(p, r, ch);
        int fx = c[2] & 0x0F, param = c[3];
        // Effect 0 with parameter 0 is an empty field; only a nonzero parameter makes it an
        // arpeggio.
        if (fx == 0 && param == 0) continue;
        static const char* hex = "0123456789ABCDEF";
        // E commands are told apart by their parameter's high digit, so E with 0x1F is recorded as
        // E1.
        found.insert(fx == 0xE ? std::string("E") + hex[param >> 4] : std::string(1, hex[fx]));
      }
  for (const char* want :
       {"0", "1", "2", "3", "4", "5", "6", "7", "9", "A", "B", "C", "D", "F", "E1", "E2", "EA", "EB"})
    EXPECT_TRUE(found.count(want)) << "effect " << want << " never used";
}

// The melody instruments (the lead and the flute) sit in the middle of the stereo field:
// every note of theirs in a left channel (1 and 4 of each four) is struck on the same row,
// at the same pitch and volume, in a right one (2 and 3). Where the melody is not doubled,
// it takes turns instead: about as many of its notes on each side.
TEST_P(ModuleFile, MelodySitsInTheMiddle) {
  const auto melody = melodySamples();
  ASSERT_EQ(melody.size(), 2u);
  int notes = 0, leftNotes = 0;
  for (int p = 0; p < patternCount; ++p)
    for (int r = 0; r < 64; ++r) {
      std::multiset<std::tuple<int, int, int>> left, right;
      for (int ch = 0; ch < channels; ++ch) {
        const uint8_t* c = cell(p, r, ch);
        const int sample = (c[0] & 0xF0) | c[2] >> 4, period = (c[0] & 0x0F) << 8 | c[1];
        if (!melody.count(sample) || !period) continue;
        const int volume = (c[2] & 0x0F) == 0xC ? c[3] : -1;
        (ch % 4 == 0 || ch % 4 == 3 ? left : right).insert({sample, period, volume});
        ++notes;
      }
      leftNotes += static_cast<int>(left.size());
      if (GetParam().melodyDoubled) {
        EXPECT_EQ(left, right) << "pattern " << p << " row " << r;
      }
    }
  EXPECT_GT(notes, GetParam().melodyDoubled ? 500 : 250) << "a tune of so few notes";
  if (!GetParam().melodyDoubled) {
    EXPECT_NEAR(leftNotes, notes / 2.0, notes / 8.0) << "of " << notes << " notes, left";
  }
}

// A four-channel tune spends its channels on parts, not on copies: no two channels strike
// the same note on more than a quarter of the rows where both strike one.
TEST_P(ModuleFile, NoTwoChannelsDoubleEachOther) {
  if (GetParam().melodyDoubled) GTEST_SKIP() << "this file doubles its melody on purpose";
  for (int a = 0; a < channels; ++a)
    for (int b = a + 1; b < channels; ++b) {
      int shared = 0, same = 0;
      for (int p = 0; p < patternCount; ++p)
        for (int r = 0; r < 64; ++r) {
          const int pa = period(cell(p, r, a)), pb = period(cell(p, r, b));
          if (!pa || !pb) continue;
          ++shared;
          same += pa == pb;
        }
      EXPECT_LE(same * 4, shared) << "channels " << a + 1 << " and " << b + 1 << " strike the same note on "
                                  << same << " of " << shared << " shared rows";
    }
}

INSTANTIATE_TEST_SUITE_P(Soundtrack, ModuleFile,
                         ::testing::Values(ModuleCase{"DFDTA.DTF", 4, "M.K.", 441.0 / 22222, false},
                                           ModuleCase{"AGSDTT.GSS", 8, "8CHN", 0.020, true}),
                         [](const auto& info) { return std::to_string(info.param.channels) + "Channels"; });

}  // namespace
