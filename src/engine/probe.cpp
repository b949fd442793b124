// What the x-ray view is told of the song. The position is the block's now going out, which
// the output keeps; the module's own runs ahead of it with the blocks rendered ahead.
#include <algorithm>
#include <cstring>
#include <string>

#include <libopenmpt/libopenmpt.hpp>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "pc/engine_api.h"

namespace {

namespace api = pc::engine_api;

static_assert(EngineSongView::kChannels <= engine::SongPosition::kLevels, "a level for every channel shown");

// The engine's state when the program has made one; looking never makes it.
const engine::State* Existing() {
  if (!api::MachineRunning()) return nullptr;
  return static_cast<const engine::State*>(api::ResidentState().get());
}

void Copy(char (&slot)[4], std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  std::strncpy(slot, text.c_str(), sizeof slot - 1);
  slot[sizeof slot - 1] = 0;
}

}  // namespace

void EngineLookAtSong(EngineSongView& view) {
  view = EngineSongView{};
  const engine::State* s = Existing();
  if (!s || !s->module) return;
  const openmpt::module& m = *s->module;
  // Race-free: the render thread touches the module only under this lock; positions reach this
  // thread only inside blocks, through the queue's lock.
  auto hold = s->ahead.LockModule();
  const engine::SongPosition at = engine::OutputPosition(*s);
  view.loaded = true;
  view.playing = s->music_playing;
  view.volume = s->volume;
  view.voices = s->output_running ? s->voices : 0;
  view.sounding = at.sounding;
  view.order = at.order;
  view.orders = m.get_num_orders();
  view.pattern = at.pattern;
  view.row = at.row;
  view.rows = m.get_pattern_num_rows(view.pattern);
  view.speed = at.speed;
  view.tempo = at.tempo;
  view.channels = std::min<int>(m.get_num_channels(), EngineSongView::kChannels);
  for (int k = 0; k < EngineSongView::kRows; ++k) {
    int row = view.row - EngineSongView::kRowsAround + k;
    view.row_shown[k] = row >= 0 && row < view.rows;
    if (!view.row_shown[k]) continue;
    for (int c = 0; c < view.channels; ++c) {
      auto text = [&](int command) {
        return m.format_pattern_row_channel_command(view.pattern, row, c, command);
      };
      Copy(view.cells[k][c][0], text(openmpt::module::command_note));
      Copy(view.cells[k][c][1], text(openmpt::module::command_instrument));
      Copy(view.cells[k][c][2], text(openmpt::module::command_volume));
      Copy(view.cells[k][c][3],
           text(openmpt::module::command_effect) + text(openmpt::module::command_parameter));
    }
  }
  for (int c = 0; c < view.channels; ++c) view.level[c] = std::clamp(at.level[size_t(c)], 0.0f, 1.0f);
}
