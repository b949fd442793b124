/*
 * Runs start-up on an emulated machine built anew for each case and checks how it leaves that
 * machine. ExitCodeOf gives 0 where start-up ends the program itself and -1 where it returns so
 * the show can go on, which splits the tests into two groups. Early exits are judged by their
 * console text and the absence of sound steps, the others by SoundEnabled, the recorded steps and
 * the machine's state.
 */
#include <gtest/gtest.h>

#include "base/frame_clock.h"
#include "shell/esc_handler.h"
#include "shell/startup.h"
#include "support/program_fixture.h"
#include "video/screen.h"

namespace {

using test::ExitCodeOf;
using test::ProgramUnderTest;

// Compared whole with the console output, so every space and newline counts.
constexpr const char* kHelp =
    "help title\n\n"
    "       -card#  0: Dolby Surround Silence Driver ((( where available )))\n"
    "help card1\n\n"
    "           -?  Shows this help screen\n"
    "      -nobugs  Runs with no bugs at all\n";
constexpr const char* kJoke = "\nLoading 720Kb extended overlay...Runtime error 111 at 3FAH:6T8G";
constexpr const char* kMemory =
    "Sorry, please free more convetional memory.\nTry booting only with HIMEM.SYS.\n";

struct EarlyExit {
  std::vector<std::string> words;
  uint32_t free_kb;
  bool checks_memory;
  std::string output;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EarlyExit.
void PrintTo(const EarlyExit& c, std::ostream* os) {
  for (const auto& w : c.words) *os << w << ' ';
  *os << c.free_kb << " KiB free";
}

class EarlyExitTest : public ::testing::TestWithParam<EarlyExit> {};

TEST_P(EarlyExitTest, PrintsAndEndsWithZeroBeforeAnySoundStep) {
  const EarlyExit& c = GetParam();
  pc::MachineConfig config;
  config.free_kb = c.free_kb;
  ProgramUnderTest p(c.words, config, test::RecordingEdition(c.checks_memory));
  EXPECT_EQ(ExitCodeOf(StartUp), 0);
  EXPECT_EQ(p.console(), c.output);
  EXPECT_TRUE(test::SoundCalls.empty());
  EXPECT_EQ(p->vga().mode(), 3);
}

// 400 KiB is too little and 560 enough, so the limit lies between them; with the check off, 400
// gets as far as the joke.
INSTANTIATE_TEST_SUITE_P(Cases, EarlyExitTest,
                         ::testing::Values(EarlyExit{{}, 100, true, kHelp},  // no parameters
                                           EarlyExit{{"-card1", "-?", "-nobugs"}, 560, true, kHelp},
                                           EarlyExit{{"/?"}, 100, true, kHelp},         // help before memory
                                           EarlyExit{{"-NoBugs"}, 400, true, kMemory},  // memory before joke
                                           EarlyExit{{"-nobugs"}, 400, false, kJoke},  // demo-gus checks none
                                           EarlyExit{{"/NOBUGS", "-card1"}, 560, true, kJoke}));

TEST(NoBugsJoke, BuildsUpOverOneAndAHalfSeconds) {
  ProgramUnderTest p({"-nobugs"});
  EXPECT_EQ(ExitCodeOf(StartUp), 0);
  // Emulated nanoseconds: 1.5 s within 2 ms, however fast the host runs.
  EXPECT_NEAR(double(p->clock().now()), 1.5e9, 2e6);
}

struct CardCase {
  std::vector<std::string> words;
  uint8_t sound;
};
void PrintTo(const CardCase& c, std::ostream* os) {
  for (const auto& w : c.words) *os << w << ' ';
}

class CardOptionTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardOptionTest, DecidesTheMusic) {
  ProgramUnderTest p(GetParam().words);
  EXPECT_EQ(ExitCodeOf(StartUp), -1);
  EXPECT_EQ(SoundEnabled, GetParam().sound);
  // Stays empty when the music is off: not even the set-up step may run.
  std::vector<std::string> expected;
  if (GetParam().sound) expected = {"set up", "after mode set", "start"};
  EXPECT_EQ(test::SoundCalls, expected);
}

// The option must match as a whole word, in either case and after - or /. A split "-card" "1"
// leaves the music off, but an unmatched "-card" does not stop a later "-card1" from counting.
INSTANTIATE_TEST_SUITE_P(Cases, CardOptionTest,
                         ::testing::Values(CardCase{{"-card1"}, 1}, CardCase{{"-CARD1"}, 1},
                                           CardCase{{"/card1"}, 1}, CardCase{{"-card", "1"}, 0},
                                           CardCase{{"-card2"}, 0}, CardCase{{"-card0"}, 0},
                                           CardCase{{"-card01"}, 0}, CardCase{{"word"}, 0},
                                           CardCase{{"-card", "-card1"}, 1}));

TEST(StartUp, LeavesTheShowReadyInModeThirteen) {
  ProgramUnderTest p({"word"});
  ASSERT_EQ(ExitCodeOf(StartUp), -1);
  EXPECT_EQ(p->vga().mode(), 0x13);
  // The 64-step fade to black paces on the retrace: about 0.9 s.
  EXPECT_NEAR(double(p->clock().now()) / 1e9, 64 * 0.014268, 0.03);
  // 1193182 / 18356 is about 65 interrupts a second.
  EXPECT_EQ(TimerDivisor, 18356u);
  EXPECT_EQ(p->GetVector(8), pc::TheMachine().CodeAddress(TimerInterrupt));
  EXPECT_EQ(p->GetVector(9), pc::TheMachine().CodeAddress(KeyboardInterrupt));
  ASSERT_NE(VirtualScreen, nullptr);
  // 320 x 200 pixels, one byte each.
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(VirtualScreen[i], 0);
  EXPECT_EQ(p->dos().blocks_allocated(), 1u);
}

}  // namespace
