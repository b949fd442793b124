// The song as the programs play it: rendered headless to a WAV and measured the way a
// listener hears it, beside the moments of the show it has to meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "song/audio_measure.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// Machine times of the pictures, from a lossless recording of each program's show
// (--record show.mkv, frame by frame): when they change, so does what the music must do.
struct Edition {
  const char* program;
  const char* module;
  std::vector<double> flashes;  // the starfield's three pictures and the tunnel's flash
  double starfield;             // the starfield's first frame
  std::vector<double> tunnel;   // the tunnel's first frame and the starts of its phases 3 to 6
  double first_page, page;      // the greetings' first page and how long each is shown
  double closing_fade, black;   // the last page goes and the fade begins; the picture is black
  // The player's clock: when row 0 of the song is heard, and one tick.
  double song_start, tick;
};

const Edition kEditions[] = {
    {"demo-sb",
     "DFDTA.DTF",
     {37.03, 40.59, 44.16, 53.42},
     25.382,
     {50.338, 56.216, 62.679, 68.058, 81.913},
     100.703,
     5.99967,
     244.695,
     244.93,
     1.072,
     441.0 / 22222.22},
    {"demo-gus",
     "AGSDTT.GSS",
     {36.90, 40.46, 43.87, 53.13},
     25.382,
     {50.066, 55.931, 62.394, 67.773, 81.613},
     100.403,
     6.00029,
     244.410,
     244.64,
     0.9215,
     0.020},
};
void PrintTo(const Edition& e, std::ostream* os) { *os << e.program; }

// Each program's whole show, rendered once for all the checks.
const song::StereoPcm& Show(const std::string& program, const std::vector<std::string>& host = {}) {
  static std::map<std::string, song::StereoPcm> shows;
  std::string key = program;
  for (const auto& w : host) key += " " + w;
  if (!shows.count(key)) {
    test::ScratchDir dir("zephor-song");
    const std::string wav = (dir.path / "show.wav").string();
    std::vector<std::string> args = {"--headless", "--time", "12:00:00", "--wav", wav};
    args.insert(args.end(), host.begin(), host.end());
    args.push_back("-card1");
    auto r = test::RunProgram(program, args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    shows[key] = song::ReadWav(wav);
  }
  return shows[key];
}

// Where each row of the song falls in the show: the order list walked as the player walks
// it, speeds and breaks included, up to the song's loop.
struct Row {
  int position, pattern, row;
  double at;  // machine time
};
std::vector<Row> SongRows(const Edition& e) {
  std::ifstream in(std::string(ZEPHOR_DATA_DIR) + "/" + e.module, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Row> rows;
  if (b.size() < 1084) return rows;
  const int channels = std::string(b.begin() + 1080, b.begin() + 1084) == "8CHN" ? 8 : 4;
  const int length = b[950];
  int position = 0, row = 0, speed = 6;
  long ticks = 0;
  std::set<std::pair<int, int>> seen;
  while (position < length && seen.insert({position, row}).second) {
    const int pattern = b[952 + static_cast<size_t>(position)];
    rows.push_back({position, pattern, row, e.song_start + static_cast<double>(ticks) * e.tick});
    int jump = -1, breakRow = -1;
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t* c =
          &b[1084 + ((static_cast<size_t>(pattern) * 64 + static_cast<size_t>(row)) * channels + ch) * 4];
      const int fx = c[2] & 0x0F, param = c[3];
      if (fx == 0xF && param > 0 && param < 32) speed = param;
      if (fx == 0xB) jump = param;
      if (fx == 0xD) breakRow = (param >> 4) * 10 + (param & 0x0F);
    }
    ticks += speed;
    if (jump >= 0) break;  // back to the start: the song is over
    if (breakRow >= 0) {
      ++position;
      row = breakRow;
    } else if (++row == 64) {
      row = 0;
      ++position;
    }
  }
  return rows;
}

// Start time of each position of the order list, and when it ends.
struct Stretch {
  int pattern;
  double from, to;
  int rows;
};
std::vector<Stretch> Positions(const Edition& e) {
  std::vector<Stretch> out;
  const auto rows = SongRows(e);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (out.empty() || rows[i].position != rows[i - 1].position)
      out.push_back({rows[i].pattern, rows[i].at, 0, 0});
    out.back().to = i + 1 < rows.size() ? rows[i + 1].at : rows[i].at;
    ++out.back().rows;
  }
  return out;
}

class RenderedSong : public ::testing::TestWithParam<Edition> {
 protected:
  const song::StereoPcm& pcm() {
    const auto& p = Show(GetParam().program);
    EXPECT_GT(p.seconds(), 240.0) << "the show's sound is missing";
    return p;
  }
};

// Real game modules keep a few per cent of their energy between 2 and 11 kHz; below that
// a song sounds as if played through a blanket.
TEST_P(RenderedSong, HasItsShareOfUpperHarmonics) {
  const auto spectrum = song::SpectrumOf(pcm(), 0, 1e9);
  EXPECT_GE(spectrum.Share(2000, 11000), 0.03);
  EXPECT_GE(spectrum.Centroid(), 380.0);
}

// A cymbal marks every flash of the pictures: the top of the spectrum jumps and stays up.
TEST_P(RenderedSong, HitsEveryPictureFlash) {
  const song::BrightnessTrace trace(pcm());
  for (double flash : GetParam().flashes) {
    auto [hit, at] = trace.StrongestHitNear(flash, 0.06);
    EXPECT_GE(hit, 6.0) << "no hit within 60 ms of the flash at " << flash << " s (best " << hit << " dB at "
                        << at << " s)";
  }
}

// The crash on a flash rings like a cymbal, not a short "tss" that the next drum cuts.
TEST_P(RenderedSong, CrashesRingThroughEveryFlash) {
  const song::BrightnessTrace trace(pcm());
  for (double flash : GetParam().flashes)
    EXPECT_LE(trace.FallDb(flash, 0.7), 12.0) << "the crash at " << flash << " s has died away 0.7 s on";
}

// The starfield section opens on its downbeat, with the starfield's first frame.
TEST_P(RenderedSong, StarfieldSectionStartsWithTheStarfield) {
  const auto positions = Positions(GetParam());
  ASSERT_GT(positions.size(), 4u);
  EXPECT_NEAR(positions[4].from, GetParam().starfield, 0.06) << "the starfield's downbeat";
}

// Each flash of the pictures, with its crash, and the start of each of the tunnel's phases
// falls on a bar line of the song: a row 0, 16, 32 or 48 is heard at that moment.
TEST_P(RenderedSong, PicturesChangeOnTheBarLines) {
  const auto rows = SongRows(GetParam());
  ASSERT_FALSE(rows.empty());
  std::vector<double> moments = GetParam().flashes;
  moments.insert(moments.end(), GetParam().tunnel.begin(), GetParam().tunnel.end());
  for (double moment : moments) {
    const auto nearest = std::min_element(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      return std::fabs(a.at - moment) < std::fabs(b.at - moment);
    });
    EXPECT_EQ(nearest->row % 16, 0) << "at " << moment << " s: row " << nearest->row << " of position "
                                    << nearest->position;
    EXPECT_NEAR(nearest->at, moment, 0.04) << "row " << nearest->row << " of position " << nearest->position;
  }
}

// A page of the greetings is a whole number of bars, so the pages turn on the downbeats.
TEST_P(RenderedSong, GreetingsPagesTurnOnTheBar) {
  std::vector<double> downbeats;
  for (const auto& r : SongRows(GetParam()))
    if (r.row % 16 == 0) downbeats.push_back(r.at);
  int on_the_bar = 0;
  for (int page = 0; page < 24; ++page) {
    const double flip = GetParam().first_page + page * GetParam().page;
    double nearest = 1e9;
    for (double d : downbeats) nearest = std::min(nearest, std::fabs(d - flip));
    on_the_bar += nearest <= 0.06;
  }
  EXPECT_GE(on_the_bar, 20) << "of the 24 pages, this many turn within 60 ms of a downbeat";
}

// The last chord sounds into the closing fade and has died away by the time the picture is
// black: no music over a black screen.
TEST_P(RenderedSong, EndsWithTheClosingFade) {
  const Edition& e = GetParam();
  EXPECT_GT(song::RmsDb(pcm(), e.closing_fade - 1.0, e.closing_fade), -35.0)
      << "nothing sounds as the fade begins";
  EXPECT_LT(song::RmsDb(pcm(), e.black, pcm().seconds()), -45.0) << "sound goes on over the black screen";
}

// Level as a listener's meter shows it: as loud as the game modules a player has beside it
// (-14 LUFS), no clip, a true peak with headroom, and both sides of the stereo field within a
// decibel of each other.
TEST_P(RenderedSong, LoudnessPeaksAndBalance) {
  EXPECT_NEAR(song::IntegratedLoudness(pcm()), -14.0, 1.0);
  EXPECT_EQ(song::ClippedSamples(pcm()), 0u);
  EXPECT_LE(song::TruePeakDb(pcm()), -1.0);
  EXPECT_NEAR(song::SideRmsDb(pcm(), 1), song::SideRmsDb(pcm(), 0), 1.0) << "right against left";
}

// Nor does any part of the song lean to one side: each position of the order list, the
// Sound Blaster's lead and chords trading sides within it, is within a decibel of balance.
TEST_P(RenderedSong, EverySectionIsBalanced) {
  for (const auto& p : Positions(GetParam())) {
    if (p.to - p.from < 1.4 || song::RmsDb(pcm(), p.from, p.to) < -45)
      continue;  // a fill too short to weigh, or the silence at the end
    const double lean = song::SideRmsDb(pcm(), 1, p.from, p.to) - song::SideRmsDb(pcm(), 0, p.from, p.to);
    EXPECT_NEAR(lean, 0.0, 1.0) << "pattern " << p.pattern << " at " << p.from << " s leans right by " << lean
                                << " dB";
  }
}

// The chorus is a part of its own: its harmony is not the verse's, taken whole or bar
// against bar.
TEST_P(RenderedSong, ChorusHasChordsOfItsOwn) {
  const auto positions = Positions(GetParam());
  // The greetings open with two verse patterns and then two chorus patterns.
  const auto first = std::find_if(positions.begin(), positions.end(),
                                  [&](const Stretch& s) { return s.from >= GetParam().first_page - 0.1; });
  ASSERT_GE(positions.end() - first, 4);
  const double bar = (first->to - first->from) / 4;
  const double verse = first->from, chorus = first[2].from;
  EXPECT_LE(song::Cosine(song::Chroma(pcm(), verse, verse + 8 * bar),
                         song::Chroma(pcm(), chorus, chorus + 8 * bar)),
            0.90);
  EXPECT_LE(song::BarChromaSimilarity(pcm(), verse, chorus, bar, 8), 0.90);
}

// Few patterns are near copies of another one: a song that moves on, not one loop.
TEST_P(RenderedSong, FewPatternsHaveATwin) {
  std::map<int, Stretch> firstPlay;
  for (const auto& p : Positions(GetParam()))
    if (p.rows == 64 && !firstPlay.count(p.pattern)) firstPlay[p.pattern] = p;
  // Each pattern's four bars, by its own bar length.
  std::map<int, std::vector<std::array<double, 12>>> bars;
  for (const auto& [i, p] : firstPlay)
    for (int bar = 0; bar < 4; ++bar) {
      const double length = (p.to - p.from) / 4;
      bars[i].push_back(song::Chroma(pcm(), p.from + bar * length, p.from + (bar + 1) * length));
    }
  int withTwin = 0;
  for (const auto& [i, a] : bars) {
    double best = 0;
    int twin = -1;
    for (const auto& [j, b] : bars) {
      if (i == j) continue;
      double sim = 0;
      for (int bar = 0; bar < 4; ++bar) sim += song::Cosine(a[size_t(bar)], b[size_t(bar)]) / 4;
      if (sim > best) best = sim, twin = j;
    }
    if (best >= 0.98) {
      ++withTwin;
      std::printf("pattern %d has a twin in pattern %d (%.3f)\n", i, twin, best);
    }
  }
  EXPECT_LE(withTwin, 4);
}

INSTANTIATE_TEST_SUITE_P(Editions, RenderedSong, ::testing::ValuesIn(kEditions), [](const auto& info) {
  return std::string(info.param.program == std::string("demo-sb") ? "Sb" : "Gus");
});

// The UltraSound's eight channels are eight parts spread over the stereo field, not the
// four-channel song with its bass and drums doubled into the middle. The melody sits in the
// middle on purpose (it plays in a left and a right channel), which the rest widens again.
TEST(RenderedSong, UltraSoundArrangementIsWide) {
  EXPECT_LE(song::ChannelCorrelation(Show("demo-gus")), 0.75);
}

// The two programs play the song at one loudness, and every Sound Blaster plays it at that
// loudness too (a mono card mixes at half the gain), without a clip and with headroom above
// its true peak.
TEST(RenderedSong, EditionsMatchInLoudnessAndNoCardClips) {
  EXPECT_NEAR(song::IntegratedLoudness(Show("demo-gus")), song::IntegratedLoudness(Show("demo-sb")), 1.0);
  for (const char* model : {"sb1", "sb2", "sbpro1", "sbpro2", "sb16"}) {
    const auto& pcm = Show("demo-sb", {"--sbtype", model});
    EXPECT_GT(pcm.seconds(), 240.0) << model;
    EXPECT_NEAR(song::IntegratedLoudness(pcm), -14.0, 1.0) << model;
    EXPECT_EQ(song::ClippedSamples(pcm), 0u) << model;
    EXPECT_LE(song::TruePeakDb(pcm), -1.0) << model;
  }
}

// The measures themselves, on sounds whose answers are known.
TEST(AudioMeasures, KnowTheirSounds) {
  song::StereoPcm tone;
  tone.rate = 48000;
  for (int i = 0; i < 48000 * 4; ++i) {
    const double t = i / 48000.0;
    tone.left.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t)));
    tone.right.push_back(static_cast<float>(0.25 * std::sin(2 * M_PI * 440 * t)));
  }
  // A 1 kHz sine at full scale in one side reads -3.01 LUFS; this one is 6 dB lower.
  song::StereoPcm mono = tone;
  std::fill(mono.right.begin(), mono.right.end(), 0.0f);
  EXPECT_NEAR(song::IntegratedLoudness(mono), -9.03, 0.2);
  EXPECT_NEAR(song::SideRmsDb(tone, 0) - song::SideRmsDb(tone, 1), 6.02, 0.05);
  // A sine at a quarter of the rate sampled off its peaks: the true peak lies between samples.
  song::StereoPcm quarter;
  quarter.rate = 48000;
  for (int i = 0; i < 4800; ++i) {
    quarter.left.push_back(static_cast<float>(0.9 * std::sin(M_PI / 2 * i + M_PI / 4)));
    quarter.right.push_back(0.0f);
  }
  EXPECT_NEAR(song::TruePeakDb(quarter), 20 * std::log10(0.9), 0.2);
  EXPECT_EQ(song::ClippedSamples(quarter), 0u);
  quarter.left[100] = quarter.left[101] = 1.0f;
  EXPECT_EQ(song::ClippedSamples(quarter), 1u);
  // 1 kHz is a B a little flat and 440 Hz an A; two stretches of one sound are alike.
  const auto chroma = song::Chroma(tone, 0, 2);
  EXPECT_EQ(std::max_element(chroma.begin(), chroma.end()) - chroma.begin(), 11);
  EXPECT_GT(chroma[9], 10 * chroma[0]);
  EXPECT_NEAR(song::BarChromaSimilarity(tone, 0, 2, 1, 2), 1.0, 1e-3);
}

// What counts as a hit: a bright sound that lasts, not steady hiss nor a click.
TEST(RenderedSong, AHitIsBrightAndLasts) {
  const auto hitAtHalfASecond = [](size_t from, size_t to, float gain) {
    song::StereoPcm pcm;
    pcm.rate = 48000;
    pcm.left.resize(48000);
    uint32_t noise = 1;
    for (size_t i = 0; i < pcm.left.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      pcm.left[i] =
          0.02f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f) * (i >= from && i < to ? gain : 1.0f);
    }
    pcm.right = pcm.left;
    return song::BrightnessTrace(pcm).StrongestHitNear(0.5, 0.06).first;
  };
  EXPECT_LT(hitAtHalfASecond(0, 0, 1), 1.0) << "steady hiss";
  EXPECT_LT(hitAtHalfASecond(24000, 24000 + 960, 3), 3.0) << "a 20 ms click";
  EXPECT_GT(hitAtHalfASecond(24000, 48000, 3), 6.0) << "as bright, but lasting";
}

}  // namespace
