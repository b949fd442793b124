// The whole show of demo-gus in this process, its edition as the program links it, with the
// engine double: every engine call of a run with music on, and none with music off. The
// edition's closing fade calls the linked engine's volume directly, so the fade is seen there.
#include <gtest/gtest.h>

#include <filesystem>

#include "editions/gus.cpp"  // NOLINT(bugprone-suspicious-include): the edition as linked
#include "gus/engine_double.h"
#include "shell/startup.h"
#include "support/program_fixture.h"

namespace {

using test::EngineDouble;
using test::ExitCodeOf;
using Calls = std::vector<std::string>;

pc::MachineConfig InDataDirectory() {
  pc::MachineConfig c;
  c.directory = ZEPHOR_DATA_DIR;
  return c;
}

TEST(GusEdition, MusicOnCallsTheEngineInOrderAndMusicOffNever) {
  if (!std::filesystem::exists(std::filesystem::path(ZEPHOR_DATA_DIR) / "DRF-LTT.LUK"))
    GTEST_SKIP() << "the show's pictures are not generated yet (build the data target)";
  Calls on = {"load driver GUS.MSE 0 45 4096 FFFF FF FF", "load module AGSDTT.GSS open 0 0",
              "start output 8 0", "music volume 30", "start music"};
  for (const char* step : {"stop music", "stop output", "free module", "free driver", "free driver"})
    on.push_back(step);

  for (const auto& [word, expected] :
       {std::pair<std::string, Calls>{"-card1", on}, {"-card0", {}}, {"x", {}}}) {
    SCOPED_TRACE(word);
    test::ProgramUnderTest p({word}, InDataDirectory(), ProgramEdition());
    EngineDouble::Install();
    EXPECT_EQ(ExitCodeOf(MainProgram), 0);
    EXPECT_EQ(EngineDouble::calls, expected);
    EngineDouble::Remove();
    if (expected.empty()) {
      EXPECT_EQ(p->ultrasound().driver_state, nullptr) << "the linked engine was called";
    } else {
      EXPECT_EQ(EngineMusicVolume(255), 0) << "the closing fade did not take the music down";
    }
  }
}

// Where its starfield's phases C and F end: the two editions differ here, and the starfield
// scene test runs the phases with these numbers for this edition.
TEST(GusEdition, EndsTheStarfieldPhasesWhereItsMusicWantsThem) {
  EXPECT_EQ(ProgramEdition().star_phase_c_last, 46);
  EXPECT_EQ(ProgramEdition().star_phase_f_last, 96);
}

}  // namespace
