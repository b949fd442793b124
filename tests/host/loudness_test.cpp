// Loudness as EBU R128 measures it, and the gain --loudness gives the captures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "host/native/loudness_pass.h"
#include "media/loudness.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// `seconds` of a stereo sine of `hz` at `peak_db` below full scale, starting at `phase`.
std::vector<int16_t> Sine(double hz, double peak_db, double seconds, double phase = 0) {
  std::vector<int16_t> s;
  double a = 32767 * std::pow(10, peak_db / 20);
  for (int i = 0; i < int(seconds * 48000); ++i) {
    auto v = int16_t(std::lround(a * std::sin(2 * M_PI * hz * i / 48000 + phase)));
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

// A stereo sine of 997 Hz reads its peak level in LUFS; silence around it is gated away;
// the true peak of a sine whose samples miss its crests is its crest.
TEST(Loudness, MeasuresAsEbuR128Does) {
  struct Case {
    double hz, peak_db, phase;
    bool silence_around;
    double lufs, true_peak;
  };
  const Case cases[] = {
      {997, -20, 0, false, -20, -20},
      {997, -6, 0, true, -6, -6},
      {12000, -3, M_PI / 4, false, NAN, -3},  // every sample 3 dB below the crests
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    media::LoudnessMeter meter;
    std::vector<int16_t> silence(48000 * 2 * 3, 0);
    if (c.silence_around) meter.Add(silence);
    meter.Add(Sine(c.hz, c.peak_db, 10, c.phase));
    if (c.silence_around) meter.Add(silence);
    if (!std::isnan(c.lufs)) {
      EXPECT_NEAR(meter.IntegratedLufs(), c.lufs, 0.2);
    }
    EXPECT_NEAR(meter.TruePeakDb(), c.true_peak, 0.3);
  }
}

TEST(Loudness, TheGainNeverTakesThePeakPastMinusOneDbtp) {
  host::LoudnessGain plain = host::GainFor(-14, -20, -9);
  EXPECT_DOUBLE_EQ(plain.gain_db, 6);
  EXPECT_FALSE(plain.limited);
  host::LoudnessGain limited = host::GainFor(-14, -20, -3);
  EXPECT_DOUBLE_EQ(limited.gain_db, 2);
  EXPECT_TRUE(limited.limited);
  EXPECT_NE(limited.Describe(-14).find("-18.0 LUFS instead of -14.0"), std::string::npos)
      << limited.Describe(-14);
}

// The first pass is the same show, headless, its sound on standard output, no other capture.
TEST(Loudness, TheFirstPassIsTheSameShowWithoutCaptures) {
  auto words =
      host::MeasuringWords({"--wav", "a.wav", "--record=v.mp4", "--key", "9:esc", "--scale", "3", "--xray",
                            "--loudness", "-14", "--time", "01:02:03", "-card1", "--sbtype", "sb2"},
                           "01:02:03");
  EXPECT_EQ(words, (std::vector<std::string>{"--headless", "--wav", "-", "--time", "01:02:03", "--key",
                                             "9:esc", "-card1", "--sbtype", "sb2"}));
}

// What ffmpeg's own R128 meter reads of the captures: the loudness asked for, or lower with
// the true peak held at -1 dBTP; the window's level is not the captures'.
TEST(Loudness, CapturesComeOutAtTheLoudnessAskedFor) {
  for (const std::string program : {"demo-sb", "demo-gus"}) {
    for (const char* target : {"-14", "-23"}) {
      SCOPED_TRACE(program + " " + target);
      test::ScratchDir dir;
      fs::path wav = dir.path / "a.wav", video = dir.path / "v.mkv";
      auto r = test::RunProgram(program, {"--headless", "--key", "60:esc", "--loudness", target, "--wav",
                                          wav.string(), "--record", video.string(), "-card1"});
      ASSERT_EQ(r.exit_code, 0) << r.err;
      ASSERT_NE(r.err.find(program + ": loudness: the show measures "), std::string::npos) << r.err;
      bool limited = r.err.find("past -1 dBTP") != std::string::npos;
      for (const fs::path& file : {wav, video}) {
        std::string command = "ffmpeg -nostats -nostdin -i " + file.string() +
                              " -map 0:a -af ebur128=peak=true -f null - 2>&1 | grep -A16 Summary";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
        double lufs = 0, peak = 0;
        auto i = out.find("I:"), p = out.find("Peak:");
        ASSERT_TRUE(i != std::string::npos && p != std::string::npos) << out;
        lufs = std::stod(out.substr(i + 2));
        peak = std::stod(out.substr(p + 5));
        EXPECT_LE(peak, -1.0 + 0.1) << file;
        if (limited) {
          EXPECT_LT(lufs, std::stod(target)) << file;
          EXPECT_NEAR(peak, -1.0, 0.5) << file << ": lowered just enough";
        } else {
          EXPECT_NEAR(lufs, std::stod(target), 0.3) << file;
        }
      }
    }
  }
}

}  // namespace
