/*
 * Gathers a module's playback state into one value that can travel with a rendered block; the
 * getters used here do not advance playback.
 */
#include "engine/song_position.h"

#include <algorithm>

namespace engine {

SongPosition PositionOf(const openmpt::module& m) {
  SongPosition p;
  p.order = m.get_current_order();
  p.pattern = m.get_current_pattern();
  p.row = m.get_current_row();
  p.speed = m.get_current_speed();
  p.tempo = m.get_current_tempo();
  p.sounding = m.get_current_playing_channels();
  // With 4 channels, level[0..3] are filled and the rest stay 0; with 12, reading stops after 8.
  const int channels = std::min(m.get_num_channels(), SongPosition::kLevels);
  for (int c = 0; c < channels; ++c) p.level[size_t(c)] = m.get_current_channel_vu_mono(c);
  return p;
}

}  // namespace engine
