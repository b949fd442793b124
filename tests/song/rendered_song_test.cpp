// The song as the programs play it: rendered headless to a WAV and measured the way a
// listener hears it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "song/audio_measure.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

struct Edition {
  const char* program;
  std::vector<double> flashes;  // machine time of the starfield's three pictures and the tunnel's flash
};

const Edition kEditions[] = {
    {"demo-sb", {37.03, 40.59, 44.16, 53.42}},
    {"demo-gus", {36.91, 40.47, 43.88, 53.14}},
};
void PrintTo(const Edition& e, std::ostream* os) { *os << e.program; }

// Each program's whole show, rendered once for all the checks.
const song::StereoPcm& Show(const std::string& program) {
  static std::map<std::string, song::StereoPcm> shows;
  if (!shows.count(program)) {
    test::ScratchDir dir("zephor-song");
    const std::string wav = (dir.path / "show.wav").string();
    auto r = test::RunProgram(program, {"--headless", "--time", "12:00:00", "--wav", wav, "-card1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    shows[program] = song::ReadWav(wav);
  }
  return shows[program];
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

INSTANTIATE_TEST_SUITE_P(Editions, RenderedSong, ::testing::ValuesIn(kEditions),
                         [](const auto& info) { return std::string(info.param.program == std::string("demo-sb") ? "Sb" : "Gus"); });

// The UltraSound's eight channels are eight parts spread over the stereo field, not the
// four-channel song with its bass and drums doubled into the middle. The melody sits in the
// middle on purpose (it plays in a left and a right channel), which the rest widens again.
TEST(RenderedSong, UltraSoundArrangementIsWide) {
  EXPECT_LE(song::ChannelCorrelation(Show("demo-gus")), 0.85);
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
      pcm.left[i] = 0.02f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f) * (i >= from && i < to ? gain : 1.0f);
    }
    pcm.right = pcm.left;
    return song::BrightnessTrace(pcm).StrongestHitNear(0.5, 0.06).first;
  };
  EXPECT_LT(hitAtHalfASecond(0, 0, 1), 1.0) << "steady hiss";
  EXPECT_LT(hitAtHalfASecond(24000, 24000 + 960, 3), 3.0) << "a 20 ms click";
  EXPECT_GT(hitAtHalfASecond(24000, 48000, 3), 6.0) << "as bright, but lasting";
}

}  // namespace
