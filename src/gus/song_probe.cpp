#include "gus/song_probe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <libopenmpt/libopenmpt.hpp>

#include "engine/probe.h"

namespace {

// A decoder's field into a fixed slot; blank and empty fields read as ".".
template <size_t N>
void Field(char (&slot)[N], std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  if (text.empty() || text.find_first_not_of(".-") == std::string::npos) text = ".";
  std::strncpy(slot, text.c_str(), N - 1);
  slot[N - 1] = 0;
}

}  // namespace

void DescribeEngineSong(SongProbe& song) {
  song = SongProbe{};
  engine::Probe e = engine::Look();
  if (!e.module) return;
  const openmpt::module& m = *e.module;
  song.playing = e.music_playing;
  song.music_volume = e.volume;
  song.voices = e.output_running ? e.voices : 0;
  song.order = m.get_current_order();
  song.orders = m.get_num_orders();
  song.pattern = m.get_current_pattern();
  song.row = m.get_current_row();
  song.rows = m.get_pattern_num_rows(song.pattern);
  song.speed = m.get_current_speed();
  song.tempo = m.get_current_tempo();
  song.channels = std::min<int>(m.get_num_channels(), SongProbe::kChannels);
  for (int k = 0; k < SongProbe::kRows; ++k) {
    int row = song.row - SongProbe::kRowsAround + k;
    song.row_shown[k] = row >= 0 && row < song.rows;
    if (!song.row_shown[k]) continue;
    for (int c = 0; c < song.channels; ++c) {
      SongProbe::Cell& cell = song.cells[k][c];
      auto text = [&](int command) { return m.format_pattern_row_channel_command(song.pattern, row, c, command); };
      Field(cell.note, text(openmpt::module::command_note));
      Field(cell.instrument, text(openmpt::module::command_instrument));
      Field(cell.volume, text(openmpt::module::command_volume));
      Field(cell.effect, text(openmpt::module::command_effect) + text(openmpt::module::command_parameter));
    }
  }
  for (int c = 0; c < song.channels; ++c) {
    float vu = m.get_current_channel_vu_mono(c);
    song.level[c] = uint8_t(std::clamp(std::lround(vu * 64), 0L, 64L));
  }
}
