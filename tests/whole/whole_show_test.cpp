/*
 * Runs demo-sb and demo-gus through test::RunProgram and judges them by exit code and captured
 * output. The parameterised test plays a whole show for each listed set of arguments and measures
 * its length from the WAV file written on the way. The plain tests cover a missing card and the
 * first lines of output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  std::string program;
  std::vector<std::string> args;
};

class WholeShowTest : public ::testing::TestWithParam<Run> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Run;
// without it a failing case is shown as raw bytes.
void PrintTo(const Run& r, std::ostream* os) {
  *os << r.program;
  for (const auto& a : r.args) *os << ' ' << a;
}

// Start-up, the four scenes, the fade and the end screen: the scenes' scripts add up to a
// little over four minutes.
TEST_P(WholeShowTest, RunsToTheEndScreen) {
  // The process id keeps test processes running at the same time from writing to one file.
  fs::path wav = fs::temp_directory_path() / ("zephor-show-" + std::to_string(::getpid()) + ".wav");
  std::vector<std::string> args = {"--headless", "--time", "21:30:00", "--wav", wav.string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  auto r = test::RunProgram(GetParam().program, args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // The corner takes three bytes in UTF-8, four with the newline, so this position means that
  // nothing follows the end screen's last line.
  EXPECT_EQ(r.out.rfind("┘\n"), r.out.size() - 4);
  // Machine time of the run, from the WAV file the host writes of it (silence included).
  double seconds = test::WavSeconds(wav);
  EXPECT_GT(seconds, 240.0);
  EXPECT_LT(seconds, 255.0);
  fs::remove(wav);
}

INSTANTIATE_TEST_SUITE_P(Editions, WholeShowTest,
                         ::testing::Values(Run{"demo-sb", {"-card1"}}, Run{"demo-sb", {"x"}},
                                           Run{"demo-sb", {"--sbtype", "sb1", "-card1"}},
                                           Run{"demo-sb", {"--sbtype", "sb2", "-card1"}},
                                           Run{"demo-sb", {"--sbtype", "sbpro1", "-card1"}},
                                           Run{"demo-sb", {"--sbtype", "sbpro2", "-card1"}},
                                           Run{"demo-sb", {"--dsp", "2.00", "-card1"}},
                                           Run{"demo-gus", {"-card1"}}, Run{"demo-gus", {"x"}}));

TEST(WholeShow, WithoutASoundBlasterTheShowGoesOnSilently) {
  auto r = test::RunProgram("demo-sb", {"--headless", "--sbtype", "none", "-card1", "--key", "5:esc"});
  // A missing Sound Blaster still ends with 0, unlike the missing UltraSound below, which ends
  // with 2.
  EXPECT_EQ(r.exit_code, 0);
  // Searching backwards from position 0 can match only there, which makes this a test of how the
  // output begins.
  EXPECT_EQ(r.out.rfind("\nERROR: No Sound Blaster found!\n", 0), 0u) << r.out.substr(0, 80);
}

TEST(WholeShow, WithoutAnUltraSoundTheEngineSaysSo) {
  auto r = test::RunProgram("demo-gus", {"--headless", "--gus", "none", "-card1"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "\nBase I/O address autodetection failure\n");
}

}  // namespace

namespace {

TEST(WholeShow, TheEndScreenStartsOnALineOfItsOwn) {
  auto r = test::RunProgram("demo-gus", {"--headless", "--key", "3:esc", "-card1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Uploading samples...\n┌", 0), 0u) << r.out.substr(0, 60);
}

}  // namespace
