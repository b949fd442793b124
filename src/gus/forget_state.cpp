// demo-gus's sound path as a freshly loaded program has it. The engine keeps its own state in
// the machine, so a new machine brings a new engine.
#include "gus/forget_state.h"

#include "gus/gus_audio.h"

void ForgetGusState() {
  ModuleHeader = EngineModuleHeader{};
  MusicChannelCount = 0;
  ModuleFile = rtl::File{};
  LoadFlags = 0;
}
