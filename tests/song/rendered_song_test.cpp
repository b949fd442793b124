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

// A hit marks every flash of the pictures: the top of the spectrum jumps.
TEST_P(RenderedSong, HitsEveryPictureFlash) {
  const song::BrightnessTrace trace(pcm());
  for (double flash : GetParam().flashes) {
    auto [rise, at] = trace.StrongestRiseNear(flash, 0.06);
    EXPECT_GE(rise, 6.0) << "no hit within 60 ms of the flash at " << flash << " s (best " << rise << " dB at "
                         << at << " s)";
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, RenderedSong, ::testing::ValuesIn(kEditions),
                         [](const auto& info) { return std::string(info.param.program == std::string("demo-sb") ? "Sb" : "Gus"); });

// The UltraSound's eight channels are eight parts spread over the stereo field, not the
// four-channel song with its bass and drums doubled into the middle.
TEST(RenderedSong, UltraSoundArrangementIsWide) {
  EXPECT_LE(song::ChannelCorrelation(Show("demo-gus")), 0.75);
}

// A crash at a time with nothing to mark must not pass for a hit.
TEST(RenderedSong, BrightnessRiseNeedsAHit) {
  song::StereoPcm pcm;
  pcm.rate = 48000;
  pcm.left.assign(48000, 0.0f);
  for (size_t i = 0; i < pcm.left.size(); ++i) pcm.left[i] = 0.05f * static_cast<float>(((i * 7919) % 200) / 100.0 - 1.0);
  pcm.right = pcm.left;
  const song::BrightnessTrace steady(pcm);
  EXPECT_LT(steady.StrongestRiseNear(0.5, 0.06).first, 1.0);
  for (size_t i = 24000; i < pcm.left.size(); ++i) pcm.left[i] = pcm.right[i] = 8 * pcm.left[i];
  const song::BrightnessTrace hit(pcm);
  EXPECT_GT(hit.StrongestRiseNear(0.5, 0.06).first, 12.0);
}

}  // namespace
