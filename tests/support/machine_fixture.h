#pragma once
// A machine on the virtual clock, current for the test's lifetime.
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace test {

struct MachineUnderTest {
  explicit MachineUnderTest(pc::MachineConfig config = {})
      : machine(std::make_unique<pc::Machine>(WithQuietConsole(std::move(config)))), scope(*machine) {}
  pc::Machine& operator*() { return *machine; }
  pc::Machine* operator->() { return machine.get(); }
  std::string console() const { return machine->dos().console_log(); }

  static pc::MachineConfig WithQuietConsole(pc::MachineConfig c) {
    if (!c.console) c.console = [](std::string_view) {};
    return c;
  }
  std::unique_ptr<pc::Machine> machine;
  pc::MachineScope scope;
};

// Runs f and returns the exit code it ended the process with, or -1 if it returned.
template <class F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const pc::ProcessExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace test
