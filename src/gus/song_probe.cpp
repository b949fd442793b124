/*
 * Translates the engine's view of the song into the probe's own structure, tidying the pattern
 * text and scaling the levels on the way.
 */
#include "gus/song_probe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine.h"

namespace {

// A decoder's field into a tracker slot; blank and empty fields read as ".".
template <size_t N>
void Field(char (&slot)[N], const char* text) {
  // The text counts as empty when it holds nothing but dots and dashes: "..." becomes ".", while
  // "C-5" starts with another character and is kept.
  bool empty = !*text || std::strspn(text, ".-") == std::strlen(text);
  std::strncpy(slot, empty ? "." : text, N - 1);
  slot[N - 1] = 0;
}

}  // namespace

void DescribeEngineSong(SongProbe& song) {
  // Cleared first, so that the early return leaves a default song and no values from an earlier
  // call.
  song = SongProbe{};
  EngineSongView e;
  EngineLookAtSong(e);
  if (!e.loaded) return;
  song.playing = e.playing;
  song.music_volume = e.volume;
  song.voices = e.voices;
  song.sounding = e.sounding;
  song.order = e.order;
  song.orders = e.orders;
  song.pattern = e.pattern;
  song.row = e.row;
  song.rows = e.rows;
  song.speed = e.speed;
  song.tempo = e.tempo;
  song.channels = std::min(e.channels, SongProbe::kChannels);
  static_assert(EngineSongView::kRows == SongProbe::kRows);
  for (int k = 0; k < SongProbe::kRows; ++k) {
    song.row_shown[k] = e.row_shown[k];
    for (int c = 0; c < song.channels; ++c) {
      Field(song.cells[k][c].note, e.cells[k][c][0]);
      Field(song.cells[k][c].instrument, e.cells[k][c][1]);
      Field(song.cells[k][c].volume, e.cells[k][c][2]);
      Field(song.cells[k][c].effect, e.cells[k][c][3]);
    }
  }
  // The engine clamps levels to 0..1, so the result stays within 0..64: 0.5 becomes 32, and 0.99
  // gives 63.36, rounded to 63.
  for (int c = 0; c < song.channels; ++c) song.level[c] = uint8_t(std::lround(e.level[c] * 64));
}
