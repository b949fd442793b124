/*
 * Checks the command-line lookup and the small system helpers against the emulated machine. Each
 * lookup case puts its words into the machine's configuration, builds the machine and only then
 * calls FindOption, which takes no words itself and so depends on that machine. The remaining
 * tests pin down upper-casing, zero-length word operations and a delay measured on the machine's
 * own clock.
 */
#include <gtest/gtest.h>

#include "base/system_helpers.h"
#include "support/machine_fixture.h"

namespace {

struct Case {
  std::vector<std::string> words;
  std::string name;
  uint8_t with_value;
  std::string expected;
};
void PrintTo(const Case& c, std::ostream* os) {
  for (const auto& w : c.words) *os << w << ' ';
  *os << "-> " << c.name << (c.with_value ? " with value" : "");
}

class FindOptionTest : public ::testing::TestWithParam<Case> {};

TEST_P(FindOptionTest, FindsWhatTheCommandLineSays) {
  const Case& c = GetParam();
  pc::MachineConfig config;
  config.params = c.words;
  test::MachineUnderTest m(config);
  EXPECT_EQ(FindOption(c.name, c.with_value), c.expected);
}

// What a miss returns. A name found without the value asked for is also a miss: for "-card",
// "-card1" the search passes the bare first word and returns "1" from the second.
const std::string kNone = "\x01";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOptionTest,
    ::testing::Values(Case{{}, "card", 1, kNone}, Case{{}, "?", 0, kNone}, Case{{"/?"}, "?", 0, "?"},
                      Case{{"-?"}, "?", 0, "?"}, Case{{"-card", "-card1"}, "card", 1, "1"},
                      Case{{"-card"}, "card", 1, kNone}, Case{{"-card1"}, "card", 0, kNone},
                      Case{{"-CARDxyz"}, "card", 1, "XYZ"}, Case{{"-"}, "card", 1, kNone},
                      Case{{"-"}, "card", 0, kNone}, Case{{"-card", "1"}, "card", 1, kNone},
                      Case{{"card1"}, "card", 1, kNone}, Case{{"/NoBugs"}, "nobugs", 0, "NOBUGS"},
                      Case{{"-nobugsx"}, "nobugs", 0, kNone}, Case{{"-card0", "-card1"}, "card", 1, "0"},
                      Case{{"/CARD1"}, "Card", 1, "1"}));

// The slash also ends the \xE4 escape, which would swallow a following hex digit.
TEST(UpperCaseString, OnlyAsciiLettersChange) { EXPECT_EQ(UpperCaseString("a-z\xE4/Z1"), "A-Z\xE4/Z1"); }

TEST(WordHelpers, CountZeroDoesNothing) {
  uint16_t words[2] = {0x1234, 0x5678};
  FillWords(words, 0, 0xFFFF);
  CopyWords(words + 1, words, 0);
  EXPECT_EQ(words[0], 0x1234);
  FillWords(words, 2, 0xABCD);
  EXPECT_EQ(words[1], 0xABCD);
}

TEST(DelayMs, WaitsThroughTheBiosInMachineTime) {
  test::MachineUnderTest m;
  pc::Nanoseconds start = m->clock().now();
  DelayMs(0);
  EXPECT_LT(m->clock().now() - start, pc::kMillisecond);
  DelayMs(500);
  // The tolerance is 0.1 ms either way.
  EXPECT_NEAR(double(m->clock().now() - start), 500e6, 1e5);
}

}  // namespace
