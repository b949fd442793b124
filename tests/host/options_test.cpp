/*
 * Checks how ParseOptions turns a command line into an options object, or throws OptionError when
 * it cannot. The tests hand it word lists directly, so no program is started and no device or
 * display is needed. Accepted words are checked through the fields they set, and refused ones
 * through a piece of the exception's text. One test also reads OptionsHelp, to hold the help text
 * and a refusal to the same list of card models.
 */
#include <gtest/gtest.h>

#include "host/options.h"

namespace {

using host::OptionError;
using host::ParseOptions;

TEST(HostOptions, SplitsTheHostsWordsFromTheProgramsAndKeepsEmulatorDefaults) {
  // Both ways of giving a value are mixed here, "--key V" and "--key=V", and the program's own
  // words stand between the host's to show that position does not matter.
  auto o = ParseOptions({"--headless", "-card1", "--key", "0.5:esc", "--key=3:space:1.5", "x", "--sbbase",
                         "240", "--dsp", "2.00", "--snapshot", "12:a.png", "--gus", "none"});
  EXPECT_TRUE(o.headless);
  // A single dash marks a word as the program's, as does having no dash, and their order is kept.
  EXPECT_EQ(o.program_words, (std::vector<std::string>{"-card1", "x"}));
  // Stops the test here on a wrong count, since keys[1] is read next.
  ASSERT_EQ(o.keys.size(), 2u);
  EXPECT_EQ(o.keys[1].name, "space");
  EXPECT_DOUBLE_EQ(o.keys[1].hold_seconds, 1.5);
  // The base is read as hexadecimal without a prefix: "240" gives 0x240, which is 576 in decimal.
  EXPECT_EQ(o.sound_blaster.base, 0x240);
  EXPECT_EQ(o.sound_blaster.dsp_major, 2);
  EXPECT_EQ(o.sound_blaster.dsp_minor, 0);
  // From here to the 16-bit channel are defaults: setting the base and the DSP version must leave
  // them as they were.
  EXPECT_EQ(o.sound_blaster.irq, 7);
  EXPECT_EQ(o.sound_blaster.dma8, 1);
  EXPECT_EQ(o.sound_blaster.dma16, 5);
  EXPECT_FALSE(o.ultrasound.present);
  EXPECT_EQ(o.snapshots.at(0).file, "a.png");
  EXPECT_EQ(o.free_kb, 560u);
  EXPECT_EQ(o.volume, 100);
  EXPECT_EQ(o.scale, 0);  // the largest that fits
  EXPECT_EQ(o.aspect, host::Aspect::FourByThree);
}

TEST(HostOptions, TakesTheEmulatorsSpellings) {
  // "off" does here what "none" did for --gus above, and 576 is the highest --free-kb taken, as
  // 577 is refused below.
  auto o = ParseOptions({"--gus", "off", "--sbtype", "off", "--aspect", "1:1", "--volume", "0", "--free-kb",
                         "576", "--version", "-nobugs", "-?"});
  EXPECT_FALSE(o.ultrasound.present);
  EXPECT_EQ(o.sound_blaster.model, pc::SoundBlasterConfig::Model::None);
  EXPECT_EQ(o.aspect, host::Aspect::Square);
  EXPECT_EQ(o.volume, 0);
  EXPECT_EQ(o.free_kb, 576u);
  EXPECT_TRUE(o.version);
  EXPECT_EQ(o.program_words, (std::vector<std::string>{"-nobugs", "-?"}));
}

// Each refusal names the option and what was wrong; none is taken silently.
TEST(HostOptions, RefusesWhatItCannotUse) {
  // Each message is only a fragment of the full text, so wording around it may change freely. Some
  // rows depend on defaults: "--hdma 1" clashes with the 8-bit channel's default of 1, while the
  // row with "--dma 0" shows that a given channel is compared too.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--what"}, "unknown option --what"},
      {{"--irq"}, "--irq needs a number"},
      {{"--irq", "16"}, "not a number in 0..15"},
      {{"--dsp", "2.0"}, "--dsp"},
      {{"--dsp", "x"}, "--dsp"},
      {{"--time", "25:00:00"}, "HH:MM:SS"},
      {{"--time", "+1:+2:+3"}, "HH:MM:SS"},
      {{"--free-kb", "-1"}, "--free-kb"},
      {{"--free-kb", "577"}, "0..576"},
      {{"--snapshot", "12"}, "T:VALUE"},
      {{"--snapshot", "nan:F.png"}, "not a time"},
      {{"--key", "inf:esc"}, "not a time"},
      {{"--key", "1:a:inf"}, "not a time"},
      {{"--key", "1e9:esc"}, "not a time"},
      {{"--key", "4000:esc"}, "past the 3600 s"},
      {{"--key", "1:nokey"}, "unknown key name"},
      {{"--headless=1"}, "takes no value"},
      {{"--gus", "maybe"}, "on or off"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "--headless"}, "--scale needs a number, got --headless"},
      {{"--wav="}, "--wav needs a file name, got nothing"},
      {{"--record="}, "--record needs a file name, got nothing"},
      {{"--record", "x.png"}, ".mp4, .mkv or .webm"},
      {{"--volume", "101"}, "0..100"},
      {{"--aspect", "16:9"}, "4:3 or 1:1"},
      {{"--hdma", "1"}, "must differ from the 8-bit one"},
      {{"--hdma", "3"}, "second controller"},
      {{"--dma", "0", "--hdma", "0"}, "must differ"},
      {{"--start", "1:60"}, "seconds or MM:SS"},
      {{"--start", "1:-5"}, "seconds or MM:SS"},
      {{"--start", ":30"}, "seconds or MM:SS"},
      {{"--start", "1:.5"}, "seconds or MM:SS"},
      {{"--start", "61:00"}, "past the 3600 s"},
      {{"--start", "-3"}, "not a time"},
      {{"--start", "20", "--snapshot", "19.5:a.png"}, "--snapshot a.png at 19.5 s is before --start 20 s"},
      {{"--record-fps", "10"}, "24..70"},
      {{"--record-size", "4k"}, "720p, 1080p, 1440p, 2160p or native"},
      {{"--loudness", "14"}, "from -50 to -5"},
      {{"--loudness", "-2"}, "from -50 to -5"},
      {{"--loudness", "-1e1"}, "not a loudness"},
  };
  for (const auto& [args, message] : cases) {
    try {
      ParseOptions(args);
      // Reached only when nothing was thrown; it does not end the test, so the remaining rows
      // still run.
      ADD_FAILURE() << args[0] << " " << (args.size() > 1 ? args[1] : "") << " was taken";
    } catch (const OptionError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // Only a Sound Blaster 16 has a 16-bit channel to get wrong.
  EXPECT_NO_THROW(ParseOptions({"--sbtype", "sbpro2", "--hdma", "1"}));
  // The edges of what is taken: the file extension in capitals, and a key at exactly 3600 s, where
  // 4000 is refused.
  EXPECT_NO_THROW(ParseOptions({"--record", "show.MKV", "--key", "3600:esc"}));
  auto o = ParseOptions({"--record-fps", "60", "--record-size", "native", "--loudness", "-23.5"});
  EXPECT_EQ(o.record_fps, 60);
  // "native" is stored as 0 lines.
  EXPECT_EQ(o.record_lines, 0);
  EXPECT_DOUBLE_EQ(*o.loudness, -23.5);
}

// A refused card model is answered with the very names --help offers.
TEST(HostOptions, TheCardModelsRefusalListsWhatHelpLists) {
  std::string help = host::OptionsHelp("demo-sb");
  // The label is 13 characters long, hence the 13 added below to step past it to the padding
  // before the names.
  auto line = help.find("--sbtype TYPE");
  ASSERT_NE(line, std::string::npos);
  auto start = help.find_first_not_of(' ', line + 13), end = help.find(" (default", start);
  std::string names = help.substr(start, end - start);  // "off, sb1, ... or sb16"
  try {
    // sb32 must stay a model that does not exist, or nothing is thrown and the test fails.
    ParseOptions({"--sbtype", "sb32"});
    ADD_FAILURE() << "sb32 was taken";
  } catch (const OptionError& e) {
    EXPECT_NE(std::string(e.what()).find(names), std::string::npos) << e.what() << " vs " << names;
  }
}

TEST(HostOptions, StartsAtSecondsOrMinutesAndSeconds) {
  // With a colon the first part counts as minutes: "1:42" is 1 * 60 + 42 = 102. Seconds may carry
  // a fraction in either form.
  const std::pair<const char*, double> cases[] = {
      {"42", 42}, {"12.5", 12.5}, {"1:42", 102}, {"0:07.25", 7.25}, {"3:00", 180}};
  for (const auto& [text, seconds] : cases)
    EXPECT_DOUBLE_EQ(ParseOptions({"--start", text}).start_seconds, seconds) << text;
  EXPECT_EQ(ParseOptions({}).start_seconds, 0);
  // Keys before the start still reach the program: the run before it is the whole run's.
  EXPECT_NO_THROW(ParseOptions({"--start", "20", "--key", "5:space", "--snapshot", "20:a.png"}));
}

}  // namespace
