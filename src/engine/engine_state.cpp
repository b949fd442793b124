#include "engine/engine_state.h"

#include "pc/engine_api.h"

namespace engine {

State& Current() {
  std::shared_ptr<void>& slot = pc::engine_api::ResidentState();
  if (!slot) slot = std::make_shared<State>();
  return *static_cast<State*>(slot.get());
}

}  // namespace engine
