#include "engine/engine_state.h"

#include "pc/machine.h"

namespace engine {

State& Current() {
  std::shared_ptr<void>& slot = pc::TheMachine().ultrasound().driver_state;
  if (!slot) slot = std::make_shared<State>();
  return *static_cast<State*>(slot.get());
}

}  // namespace engine
