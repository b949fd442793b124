#include "engine/probe.h"

#include "engine/engine_state.h"
#include "pc/machine.h"

namespace engine {

Probe Look() {
  Probe p;
  const pc::Machine* m = pc::CurrentMachine();
  if (!m) return p;
  // The engine keeps its state on the card; a machine whose program never started it has none.
  const auto& slot = const_cast<pc::Machine*>(m)->ultrasound().driver_state;
  if (!slot) return p;
  const State& s = *static_cast<const State*>(slot.get());
  p.module = s.module.get();
  p.music_playing = s.music_playing;
  p.output_running = s.output_running;
  p.voices = s.voices;
  p.volume = s.volume;
  return p;
}

}  // namespace engine
