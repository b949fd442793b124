#include "engine/engine_state.h"

#include "pc/engine_api.h"

namespace engine {

State& Current() {
  std::shared_ptr<void>& slot = pc::engine_api::ResidentState();
  if (!slot) slot = std::make_shared<State>();
  return *static_cast<State*>(slot.get());
}

SongPosition OutputPosition(const State& s) {
  // Without the thread running the module is the caller's alone: no lock is needed.
  return s.ahead.running() ? s.position_out : PositionOf(*s.module);
}

}  // namespace engine
