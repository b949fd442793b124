#pragma once
// What the engine lets an onlooker read while it plays: its decoder (which knows the song's
// position, its patterns and each channel's level) and its output to the card. Read only:
// the decoder is handed out const, and looking creates no engine on a machine without one.
#include <cstdint>

namespace openmpt {
class module;
}

namespace engine {

struct Probe {
  const openmpt::module* module = nullptr;  // null: no module loaded
  bool music_playing = false;
  bool output_running = false;
  uint8_t voices = 0;
  uint8_t volume = 0;  // 0..64
};

// The current machine's engine.
Probe Look();

}  // namespace engine
