#pragma once
// What the program lets an onlooker (the host's x-ray view) read of itself: where the show is
// and what its music plays. Each edition fills it from its own state; the program never reads
// it and nothing in it changes what the program does.
#include <algorithm>
#include <cstdint>
#include <string_view>

// Where the show is, kept by the scenes as they go.
struct ScenePlace {
  uint8_t Scene;        // SceneStartUp .. SceneEnd
  uint8_t Phase;        // picture show: 1 title, 2 title fading, 3 lake; starfield 1..9 (A..I);
                        // tunnel 1..6; greetings: 1 pages, 2 closing fade
  int16_t Frame;        // frames (or steps) into the phase
  int16_t PhaseFrames;  // how many it has; 0 = not counted
  uint8_t Page;         // greetings page 1..24
  char Picture[13];     // the picture file loaded last (a DOS name); empty before the first
};
enum : uint8_t { SceneStartUp, ScenePictureShow, SceneStarfield, SceneTunnel, SceneGreetings, SceneEnd };

inline ScenePlace Place;
// The picture loader's note of the file it draws.
inline void NotePicture(std::string_view name) {
  size_t n = std::min(name.size(), sizeof Place.Picture - 1);
  std::copy_n(name.begin(), n, Place.Picture);
  Place.Picture[n] = 0;
}

// The song as a tracker shows it, around the row the player is on.
struct SongProbe {
  static constexpr int kChannels = 8;    // shown at most
  static constexpr int kRowsAround = 3;  // rows shown before and after the current one
  static constexpr int kRows = 2 * kRowsAround + 1;
  // One pattern cell in a tracker's letters: "C-5", "01", "40", "A0F"; empty fields are ".".
  struct Cell {
    char note[4];
    char instrument[3];
    char volume[3];
    char effect[4];
  };
  bool playing = false;
  // The row is the one the player reads next (demo-sb's sequencer holds that one) rather
  // than the one sounding (the engine reports that one).
  bool row_is_next = false;
  int order = 0, orders = 0, pattern = 0, row = 0, rows = 0;
  int speed = 0, tempo = 0;
  int channels = 0;
  Cell cells[kRows][kChannels] = {};  // row - kRowsAround .. row + kRowsAround
  bool row_shown[kRows] = {};         // false above the pattern's top or below its end
  uint8_t level[kChannels] = {};      // 0..64: how loud each channel sounds
  bool volumes_known = false;
  uint8_t volume[kChannels] = {};  // 0..64: the channel's volume, when known
  int music_volume = -1;           // the player's master volume, -1 = none
  int voices = -1;                 // voices the card plays, -1 = not a voice card
  int sounding = 0;                // of them, how many sound now
};

enum class SoundCard : uint8_t { None, SoundBlaster, UltraSound };

struct ProgramProbe {
  SoundCard card = SoundCard::None;  // the card this edition plays its music on
  ScenePlace place = {};
  SongProbe song;
};
