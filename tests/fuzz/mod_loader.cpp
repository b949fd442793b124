// LoadModule on arbitrary file contents: it must stop cleanly or return. A module it accepts
// is then played for a while, and every sounding channel must stay inside its sample block.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_directory.h"
#include "modplay/mixer.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"

namespace {

// The reads of the mixer stay below EndOffset and at LoopOffset: both must lie in the block
// of Length bytes the loader stored (its data and the two zero bytes).
void CheckChannels(const ModuleInfo& module) {
  const SampleHeader* samples = SampleTable(module);
  for (int c = 0; c < module.ChannelCount; ++c) {
    const ChannelRecord& ch = ChannelState[c];
    if (ch.Active == 0 || ch.SampleData.IsNull()) continue;
    const SampleHeader* owner = nullptr;
    for (int k = 0; k < SampleSlots; ++k)
      if (samples[k].Data == ch.SampleData) owner = &samples[k];
    if (!owner) __builtin_trap();
    if (ch.EndOffset > owner->Length) __builtin_trap();
    if (ch.Looping == 1 && ch.LoopOffset >= owner->Length) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Directory().Write("DFDTA.DTF", data, size);
  test::MachineUnderTest machine(fuzz::InDirectory());
  // The format bits come from the input's length, so every converter and side rule runs.
  StereoOutput = size & 1;
  SixteenBitOutput = (size >> 1) & 1;
  CrossFeed = (size >> 2) & 1;
  MixRate = (size >> 3) & 1 ? 44100 : 4000;
  ModuleInfo module{};
  try {
    LoadModule("DFDTA.DTF", module);
    PreparePlayer(module);
    for (int block = 0; block < 400; ++block) {
      SoundCallback();
      CheckChannels(module);
    }
    UnloadModule(module);
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
