/*
 * Puts the shell's global state into a known condition around each test and supplies editions
 * whose sound steps append to SoundCalls. The base class first makes a machine current; the
 * constructor body then clears the globals and selects the edition. On destruction the globals are
 * cleared while that machine still exists.
 */
#include "support/program_fixture.h"

#include "base/frame_clock.h"
#include "shell/esc_handler.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "video/screen.h"

namespace test {

std::vector<std::string> SoundCalls;

namespace {
const Edition kMemoryChecking = {
    "help title",
    "help card1",
    true,
    42,
    91,
    [] { SoundCalls.push_back("set up"); },
    [] { SoundCalls.push_back("after mode set"); },
    [] { SoundCalls.push_back("start"); },
    [] { SoundCalls.push_back("stop"); },
    [] { SoundCalls.push_back("closing fade"); },
};
// Copies kMemoryChecking during static initialisation, so it must stay below it in this file.
const Edition kNotChecking = [] {
  Edition e = kMemoryChecking;
  e.checks_memory = false;
  return e;
}();

pc::MachineConfig WithParams(pc::MachineConfig c, std::vector<std::string> params) {
  c.params = std::move(params);
  return c;
}
}  // namespace

const Edition& RecordingEdition(bool checks_memory) { return checks_memory ? kMemoryChecking : kNotChecking; }

void ResetProgramGlobals() {
  SoundEnabled = 0;
  CardOption.clear();
  VirtualScreen = nullptr;
  VirtualScreenBlock = {};
  FrameTicks = 0;
  TicksPerFrame = 0;
  TimerDivisor = 0;
  TimerAccumulator = 0;
  OldTimerVector = {};
  OldKeyboardVector = {};
  LastScanCode = 0;
  TimerHooked = false;
  KeyboardHooked = false;
  ShutdownRunning = false;
  SoundCalls.clear();
}

ProgramUnderTest::ProgramUnderTest(std::vector<std::string> params, pc::MachineConfig config,
                                   const Edition& edition)
    : MachineUnderTest(WithParams(std::move(config), std::move(params))) {
  ResetProgramGlobals();
  // Only the address is kept, so a caller's own edition must outlive the fixture's use of it.
  ThisEdition = &edition;
}

ProgramUnderTest::~ProgramUnderTest() { ResetProgramGlobals(); }

}  // namespace test
