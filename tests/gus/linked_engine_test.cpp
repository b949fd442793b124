// demo-gus's path through the linked engine on a machine: what the user sees for the
// failures the machine can really produce, and a clean start and stop.
#include <gtest/gtest.h>

#include "engine/driver_file.h"
#include "engine/tiny_mod.h"
#include "gus/engine_calls.h"
#include "gus/gus_audio.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace {

using test::ExitCodeOf;

std::string DriverBytes() {
  MseDriver::Bytes b = MseDriver{}.Encode();
  return std::string(b.begin(), b.end());
}

struct Scenario {
  // A driver or module text is a keyword: "good" stands for a valid driver, and "tiny", "header"
  // and "text" choose the module file. Another driver text is itself the start of the file.
  const char* what;
  bool card;
  const char* driver;  // null: no file
  const char* module;
  int exit_code;
  std::string console;
};

TEST(LinkedEnginePath, FailuresTheMachineCanProduce) {
  const std::string good = "good";
  const Scenario scenarios[] = {
      {"no driver file", true, nullptr, "tiny", 2, "\nMSE disk read failure\n"},
      {"wrong identification", true, "ZEPHOR-MSE SB", "tiny", 2, "\nMSE has invalid identification string\n"},
      {"no card", false, "good", "tiny", 2, "\nBase I/O address autodetection failure\n"},
      {"no module file", true, "good", nullptr, 2, "Runtime error 2: file not found: AGSDTT.GSS\n"},
      {"not a module", true, "good", "text", 2, "Uploading samples...\nBad file format ID string\n"},
      {"module cut to its header", true, "good", "header", 2, "Uploading samples...\nModule is corrupt\n"},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    test::ScratchDir dir;
    // Comparing with good, a std::string, compares the characters and not the pointers. Other
    // texts are followed by 40 zero bytes.
    if (s.driver)
      dir.Put("GUS.MSE", s.driver == good ? DriverBytes() : std::string(s.driver) + std::string(40, '\0'));
    // A std::string must not be built from null; the empty string matches no keyword, so no module
    // file is made.
    const std::string module = s.module ? s.module : "";
    if (module == "tiny") dir.Put("AGSDTT.GSS", test::TinyEightChannelMod());
    // The header of a 31-sample MOD is 20 + 31 * 30 + 2 + 128 + 4 = 1084 bytes. The format's tag
    // is still there but no pattern or sample follows, hence "corrupt" and not a bad ID string.
    if (module == "header") dir.Put("AGSDTT.GSS", test::TinyEightChannelMod().substr(0, 1084));
    if (module == "text") dir.Put("AGSDTT.GSS", "plain text, no module");
    pc::MachineConfig c;
    c.directory = dir.path.string();
    c.ultrasound.present = s.card;
    test::MachineUnderTest m(c);
    EXPECT_EQ(ExitCodeOf(GusStartUp), s.exit_code);
    EXPECT_EQ(m.console(), s.console);
    // Whatever the engine took is given back by the time the process has ended.
    EXPECT_EQ(m->dos().blocks_allocated(), 0u);
  }
}

TEST(LinkedEnginePath, StartsPlaysAndStopsAnEightChannelModule) {
  test::ScratchDir dir;
  dir.Put("GUS.MSE", DriverBytes());
  dir.Put("AGSDTT.GSS", test::TinyEightChannelMod());
  pc::MachineConfig c;
  c.directory = dir.path.string();
  test::MachineUnderTest m(c);
  // An assertion, since everything below needs a started engine.
  ASSERT_EQ(ExitCodeOf(GusStartUp), -1);
  EXPECT_EQ(MusicChannelCount, 8);
  GusSetStartVolume();
  // Passing 255 leaves the volume alone and returns it, here the 30 just set.
  EXPECT_EQ(EngineMusicVolume(255), 30);
  GusStartMusic();
  m->RunUntil(500 * pc::kMillisecond);
  std::vector<int16_t> sound;
  m->audio().Take(pc::AudioOut::FrameAt(500 * pc::kMillisecond), sound);
  // At least one sample must differ from zero. An empty buffer fails too, as both sides are then
  // 0.
  EXPECT_NE(std::count(sound.begin(), sound.end(), 0), std::ptrdiff_t(sound.size()));

  GusStop();
  // The mark is taken after the stop; in the 1.5 seconds of machine time that follow, the output
  // must not move past it.
  int64_t end = m->audio().written_end();
  m->RunUntil(2 * pc::kSecond);
  EXPECT_EQ(m->audio().written_end(), end) << "sound after the stop";
  EXPECT_EQ(m->dos().blocks_allocated(), 0u);
  // The exit action releases the driver a second time: it finds none and touches nothing.
  int accesses = 0;
  // Set only now, so that the port accesses of GusStop itself are not counted.
  m->port_trace = [&](bool, uint16_t, uint8_t) { ++accesses; };
  EXPECT_EQ(ExitCodeOf([] { rtl::Halt(0); }), 0);
  EXPECT_EQ(accesses, 0);
}

}  // namespace
