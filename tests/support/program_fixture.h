#pragma once
// The program's shell on a fresh machine, with an edition whose sound steps only record
// that they ran.
#include <string>
#include <vector>

#include "base/edition.h"
#include "support/machine_fixture.h"

namespace test {

// What the recording edition's sound steps were asked to do, in order.
extern std::vector<std::string> SoundCalls;

// Like demo-sb (help line, memory check, star phases) but with recording sound steps.
const Edition& RecordingEdition(bool checks_memory = true);

// Zeroes the shell's globals, as the run-time does when a program starts.
void ResetProgramGlobals();

struct ProgramUnderTest : MachineUnderTest {
  explicit ProgramUnderTest(std::vector<std::string> params, pc::MachineConfig config = {},
                            const Edition& edition = RecordingEdition());
  ~ProgramUnderTest();
};

}  // namespace test
