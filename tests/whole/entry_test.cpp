/*
 * Runs the built demo-sb and demo-gus programs and checks their exit code, standard output and
 * standard error. Texts of runs that end early are compared whole, so a changed space or line end
 * in a program has to be repeated here. A complete show is judged only by its closing box.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_program.h"

namespace {

using test::RunProgram;

std::string Help(const std::string& edition, const std::string& card) {
  return "Z E P H O R by the Tarnwick Collective *** " + edition +
         " version\n\n"
         "       -card#  0: Dolby Surround Silence Driver ((( where available )))\n"
         "               1: " +
         card +
         "\n\n"
         "           -?  Shows this help screen\n"
         "      -nobugs  Runs with no bugs at all\n";
}
const std::string kJoke = "\nLoading 720Kb extended overlay...Runtime error 111 at 3FAH:6T8G";
const std::string kMemory = "Sorry, please free more convetional memory.\nTry booting only with HIMEM.SYS.\n";

struct Case {
  std::string program;
  std::vector<std::string> args;
  std::string out;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program;
  for (const auto& a : c.args) *os << ' ' << a;
}

class EntryTest : public ::testing::TestWithParam<Case> {};

TEST_P(EntryTest, PrintsExactlyAndExitsZero) {
  auto r = RunProgram(GetParam().program, GetParam().args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
}

// No arguments, or -? after another option, give the help. With 400 KB free and -nobugs the two
// programs part ways: demo-sb complains about memory, while demo-gus still gets to the joke.
INSTANTIATE_TEST_SUITE_P(
    Programs, EntryTest,
    ::testing::Values(Case{"demo-sb", {}, Help("SB", "SoundBlaster")},
                      Case{"demo-gus", {"-x", "-?"}, Help("GUS", "Gravis UltraSound")},
                      Case{"demo-sb", {"--headless", "--free-kb", "400", "-nobugs"}, kMemory},
                      Case{"demo-gus", {"--headless", "--free-kb", "400", "-nobugs"}, kJoke}));

TEST(Entry, TheJokeTakesItsRealTime) {
  auto r = RunProgram("demo-sb", {"-nobugs"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kJoke);
  // A lower bound only, since a busy host can make the run longer but not shorter.
  EXPECT_GE(r.wall_seconds, 1.45);
}

TEST(Entry, UnknownHostOptionsAreRefused) {
  for (auto args : {std::vector<std::string>{"--bogus"},
                    {"--sbtype", "sb99"},
                    {"--key", "x:esc"},
                    {"--key", "1:nokey"},
                    {"--free-kb"}}) {
    auto r = RunProgram("demo-sb", args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("demo-sb: "), std::string::npos) << r.err;
  }
}

// A final newline adds no empty line, so the last element is the last printed line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Entry, TheShowEndsOnTheBoxWithNothingAfterIt) {
  for (const auto& [program, args] :
       {std::pair<std::string, std::vector<std::string>>{"demo-sb", {"--headless", "--key", "0.5:esc", "x"}},
        {"demo-gus", {"--headless", "--key", "30:esc", "x"}}}) {
    auto r = RunProgram(program, args);
    EXPECT_EQ(r.exit_code, 0) << program << r.err;
    auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 18u) << program;
    std::vector<std::string> box(lines.end() - 18, lines.end());
    EXPECT_EQ(box.front().rfind("┌", 0), 0u) << program;
    EXPECT_EQ(box.back().rfind("└", 0), 0u) << program;
    EXPECT_NE(box[2].find("┬"), std::string::npos);
    // Lines drops the newlines, so the raw output is needed to show that the box's last line was
    // ended.
    EXPECT_EQ(r.out.back(), '\n');
  }
}

}  // namespace
