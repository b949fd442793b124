// demo-gus's calls into the engine: the start-up steps, the messages of every failure, the
// channel count and the stop sequence, against an engine double.
#include <gtest/gtest.h>

#include "gus/engine_double.h"
#include "gus/engine_messages.h"
#include "gus/gus_audio.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace {

using test::EngineDouble;
using test::ExitCodeOf;
using Calls = std::vector<std::string>;

// The double records each call as one line of text and the tests compare it whole, so a changed
// argument or a changed order of arguments fails them.
const std::string kLoadDriver = "load driver GUS.MSE 0 45 4096 FFFF FF FF";
const std::string kLoadModule = "load module AGSDTT.GSS open 0 0";

// A machine whose current directory holds a module file (the double never reads it).
struct GusPath : testing::Test {
  // In() writes into dir before the machine is built from the result. That works because members
  // are initialised in the order they are declared, dir first.
  GusPath() : machine(In(dir, true)) { EngineDouble::Install(); }
  // The engine table is shared by the whole process, so without this a later test would still be
  // calling the double.
  ~GusPath() override { EngineDouble::Remove(); }
  static pc::MachineConfig In(const test::ScratchDir& dir, bool with_module) {
    if (with_module) dir.Put("AGSDTT.GSS", "any bytes");
    pc::MachineConfig c;
    c.directory = dir.path.string();
    return c;
  }
  test::ScratchDir dir;
  test::MachineUnderTest machine;
};

TEST_F(GusPath, DriverFailuresEndWithTheirMessageOnALineOfItsOwn) {
  // Code 5 has no message and is left out here; OtherResultsGoOnToStartTheOutput covers it.
  const std::pair<uint16_t, const char*> cases[] = {
      {1, "Base I/O address autodetection failure"},
      {2, "IRQ level autodetection failure"},
      {3, "DMA channel autodetection failure"},
      {4, "DMA channel not supported"},
      {6, "Sound device does not respond"},
      {7, "Memory control blocks destroyed"},
      {8, "Insufficient memory for mixing buffers"},
      {9, "Insufficient memory for MSE file"},
      {10, "MSE has invalid identification string"},
      {11, "MSE disk read failure"},
      {12, "MVSOUND.SYS not loaded"},
  };
  for (const auto& [code, message] : cases) {
    SCOPED_TRACE(code);
    // Each code gets a new machine, so that its console holds the text of this run alone. The
    // result is set after Install and before GusStartUp asks for it.
    test::MachineUnderTest m(In(dir, true));
    EngineDouble::Install();
    EngineDouble::driver_result = code;
    EXPECT_EQ(ExitCodeOf(GusStartUp), 2);
    // The newline comes first even though nothing has been printed yet, so the console starts with
    // an empty line. After a module failure the same newline ends the upload text instead.
    EXPECT_EQ(m.console(), "\n" + std::string(message) + "\n");
    // Nothing else was asked of the engine, and there was no exit action yet to free it.
    EXPECT_EQ(EngineDouble::calls, Calls{kLoadDriver});
  }
}

TEST_F(GusPath, ModuleFailuresEndAfterTheUploadTextAndReleaseTheDriver) {
  const std::pair<uint16_t, const char*> cases[] = {
      {1, "Module is corrupt"},         {2, "Could not autodetect module type (N/A)"},
      {3, "Bad file format ID string"}, {4, "Insufficient memory to load module"},
      {5, "Can not unpack samples"},    {6, "AdLib instruments not supported"},
  };
  for (const auto& [code, message] : cases) {
    SCOPED_TRACE(code);
    test::MachineUnderTest m(In(dir, true));
    EngineDouble::Install();
    EngineDouble::module_result = code;
    EXPECT_EQ(ExitCodeOf(GusStartUp), 2);
    EXPECT_EQ(m.console(), "Uploading samples...\n" + std::string(message) + "\n");
    // The driver had loaded, so the exit action was armed and frees it. The module never loaded,
    // and no "free module" is expected.
    EXPECT_EQ(EngineDouble::calls, (Calls{kLoadDriver, kLoadModule, "free driver"}));
  }
}

TEST_F(GusPath, OtherResultsGoOnToStartTheOutput) {
  // These are the results without a message: 0, the gap at 5, 13 just past the last driver code,
  // and the largest value. For the module, 7 is just past the last code, 6.
  for (uint16_t driver : {0, 5, 13, 0xFFFF}) {
    for (uint16_t module : {0, 7, 0xFFFF}) {
      SCOPED_TRACE(std::to_string(driver) + " " + std::to_string(module));
      test::MachineUnderTest m(In(dir, true));
      EngineDouble::Install();
      EngineDouble::driver_result = driver;
      EngineDouble::module_result = module;
      // ExitCodeOf gives -1 when the function returns without ending the process, which here means
      // that start-up went through.
      EXPECT_EQ(ExitCodeOf(GusStartUp), -1);
      EXPECT_EQ(m.console(), "Uploading samples...");
      // The 8 is the channel count: Install marks channels 1..8 as in use.
      EXPECT_EQ(EngineDouble::calls, (Calls{kLoadDriver, kLoadModule, "start output 8 0"}));
      EXPECT_EQ(m->dos().open_files(), 0) << "module file left open";
      // The exit action armed once the driver loaded releases it however the process ends.
      EXPECT_EQ(ExitCodeOf([] { rtl::Halt(0); }), 0);
      EXPECT_EQ(EngineDouble::calls.back(), "free driver");
    }
  }
}

TEST_F(GusPath, AMissingModuleFileStopsAtTheUploadText) {
  // The fixture's own directory holds a module file, so this case needs a second one without it.
  test::ScratchDir empty;
  test::MachineUnderTest m(In(empty, false));
  EXPECT_EQ(ExitCodeOf(GusStartUp), 2);
  // The module file is opened before the upload text is printed, so the runtime error is all the
  // console shows. The engine is never asked for the module, but the loaded driver is still freed.
  EXPECT_EQ(m.console(), "Runtime error 2: file not found: AGSDTT.GSS\n");
  EXPECT_EQ(EngineDouble::calls, (Calls{kLoadDriver, "free driver"}));
}

TEST(MusicChannelCount, CountsTheChannelBytesThatAreNotFF) {
  struct Case {
    std::vector<int> used;  // channels 1..32 whose byte is not 0xFF
    uint8_t mark;           // the byte they get
    uint16_t count;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 0, 8},
      {{1, 17, 32}, 0x40, 3},
      {{5}, 0xFE, 1},
  };
  for (const Case& c : cases) {
    EngineModuleHeader header;
    std::memset(&header, 0xFF, sizeof header);
    auto* bytes = reinterpret_cast<uint8_t*>(&header);
    // Channel ch has its byte at 81 + ch, so channels 1..32 take offsets 82 to 113. With 0 at 81
    // and 114, a count that starts one byte early or ends one late comes out too high.
    bytes[81] = bytes[114] = 0;  // the bytes either side belong to no channel
    // For channels 1, 17 and 32 this marks offsets 82, 98 and 113, both ends of the range
    // included, and the count is 3. The mark 0xFE shows that only 0xFF means unused.
    for (int ch : c.used) bytes[81 + ch] = c.mark;
    EXPECT_EQ(CountMusicChannels(header), c.count) << c.used.size();
  }
  std::memset(&ModuleHeader, 0, sizeof ModuleHeader);
  std::memset(ModuleHeader.channel_settings, 0, 32);
  EXPECT_EQ(CountMusicChannels(ModuleHeader), 32);
}

TEST_F(GusPath, StartsAtVolume30AndStopsInOrderAfterTheBlackPalette) {
  GusSetStartVolume();
  GusStartMusic();
  EXPECT_EQ(EngineDouble::calls, (Calls{"music volume 30", "start music"}));

  EngineDouble::calls.clear();
  // No entry starts out black, so a black palette at the stop can only be the work of GusStop.
  for (int i = 0; i < 256; ++i) machine->vga().set_dac(i, {10, 20, 30});
  // This runs while the music is being stopped, the moment at which the palette must already be
  // black. A check after GusStop could not tell which of the two came first.
  EngineDouble::on_stop_music = [] {
    for (int i = 0; i < 256; ++i)
      if (pc::TheMachine().vga().dac(i) != pc::Vga::Rgb6{0, 0, 0}) return std::string(" (palette not black)");
    return std::string();
  };
  GusStop();
  EXPECT_EQ(EngineDouble::calls, (Calls{"stop music", "stop output", "free module", "free driver"}));
}

TEST(EngineErrorExit, EndsTheLineFirstAndReportsAFailure) {
  test::MachineUnderTest m;
  rtl::Write("half a line");
  EXPECT_EQ(ExitCodeOf([] { EngineErrorExit("The message"); }), 2);
  EXPECT_EQ(m.console(), "half a line\nThe message\n");
}

}  // namespace
