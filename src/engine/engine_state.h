#pragma once
// The engine's resident state, held in the machine's slot for it (see pc/engine_api.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "engine/driver_file.h"
#include "engine/render_ahead.h"
#include "pc/engine_api.h"

namespace engine {

struct State {
  // Driver.
  bool driver_loaded = false;
  MseDriver driver;
  pc::FarPtr resident;  // the driver's block of conventional memory
  uint16_t base = 0;
  uint8_t irq = 0;
  uint8_t dma = 0;
  uint8_t setup1 = 0;  // kept for the driver; the card mixes in hardware and needs neither
  uint16_t setup2 = 0;

  // Module, decoded; its samples count as uploaded into the card's memory. The decoder keeps
  // its log for the module's life: a stream without a buffer, which drops what it is given.
  std::ostream decoder_log{nullptr};
  std::unique_ptr<openmpt::module> module;
  // The module's blocks rendered ahead of the card's output; declared after the module, so
  // that it stops before the module goes.
  RenderAhead ahead;
  // The module's position right after the block the output handed on last: what the module's
  // own position says when nothing has read past that block.
  SongPosition position_out;

  // Output: the card's voices run from EngineStartOutput to EngineStopOutput.
  bool output_running = false;
  uint8_t voices = 0;
  pc::engine_api::EventId block_event = 0;
  pc::engine_api::Nanoseconds next_block = 0;
  std::optional<pc::engine_api::SoundStream> stream;
  // The block being handed on: as the module renders it, and as the card plays it. Kept from
  // block to block so that no block allocates; each machine's engine has its own.
  std::vector<float> mixed;
  std::vector<int16_t> pcm;

  bool music_playing = false;
  uint8_t volume = 64;
};

// The state of the current machine's engine.
State& Current();

// The position of the block now going out, which a module must have: the last block's while
// the blocks come from the thread, else the module's own, as nothing has read past it then.
SongPosition OutputPosition(const State& s);

}  // namespace engine
