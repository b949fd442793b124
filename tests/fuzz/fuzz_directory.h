#pragma once
// What every fuzz target sets up: a directory of the fuzzing process's own, removed when the
// process exits, and a quiet machine whose current directory it is.
#include "pc/machine.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace fuzz {

inline const test::ScratchDir& Directory() {
  static const test::ScratchDir dir("zephor-fuzz");
  return dir;
}

// The configuration of a machine (quiet, as test::MachineUnderTest makes it) in Directory().
inline pc::MachineConfig InDirectory() {
  pc::MachineConfig config;
  config.directory = Directory().path.string();
  return config;
}

}  // namespace fuzz
