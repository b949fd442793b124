/*
 * Copies the player's live state into a snapshot for display. DescribeSong clears the snapshot and
 * leaves it at "not playing" when there is no usable module; otherwise it fills in the position,
 * then the surrounding cells as text through Letters, then a meter value per channel through
 * Level. Everything comes from PlayerModule and ChannelState, which the sequencer updates.
 */
#include "modplay/song_probe.h"

#include <algorithm>
#include <cstdlib>

#include "modplay/module.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"

namespace {

constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
// How far ahead of the playing position the level meter looks, in sample bytes.
constexpr int kLevelWindow = 256;

char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

// Higher digits are dropped to fit the field: 105 shows as "05".
void TwoDigits(char (&out)[3], int v) {
  out[0] = char('0' + v / 10 % 10);
  out[1] = char('0' + v % 10);
  out[2] = 0;
}

SongProbe::Cell Letters(const PatternCell& c) {
  SongProbe::Cell out = {".", ".", ".", "."};
  if (c.Period != 0) {
    out.note[0] = kNoteNames[c.Note % 12][0];
    out.note[1] = kNoteNames[c.Note % 12][1];
    out.note[2] = char('0' + c.Octave % 10);
    out.note[3] = 0;
  }
  if (c.Sample != 0) TwoDigits(out.instrument, c.Sample);
  if (c.Volume != NoVolume) TwoDigits(out.volume, c.Volume);
  // Plain effects show their code and both parameter digits, so code 15 with 0x06 reads "F06".
  // Extended ones show E, the sub-command and the low digit.
  if (c.Effect < ExtendedBase) {
    out.effect[0] = HexDigit(c.Effect);
    out.effect[1] = HexDigit(c.Param >> 4);
    out.effect[2] = HexDigit(c.Param);
    out.effect[3] = 0;
  } else if (c.Effect != NoEffect) {
    out.effect[0] = 'E';
    out.effect[1] = HexDigit(c.Effect - ExtendedBase);
    out.effect[2] = HexDigit(c.Param);
    out.effect[3] = 0;
  }
  return out;
}

// The loudest sample byte just ahead of the channel's position, at its volume.
uint8_t Level(const ChannelRecord& ch) {
  if (!ch.Active || ch.SampleData.IsNull()) return 0;
  const int8_t* bytes = reinterpret_cast<const int8_t*>(rtl::Bytes(ch.SampleData));
  int peak = 0;
  // The window stops at the sample's or loop's end and does not wrap to the loop start.
  int end = std::min<int>(ch.EndOffset, ch.Position + kLevelWindow);
  for (int i = ch.Position; i < end; ++i) peak = std::max(peak, std::abs(int(bytes[i])));
  // A peak of 64 at volume 32 gives 16; the full 128 at volume 64 gives 64, the top of the scale.
  return uint8_t(std::min(64, peak * ch.Volume / 128));
}

}  // namespace

void DescribeSong(SongProbe& song) {
  song = SongProbe{};
  const ModuleInfo* module = PlayerModule;
  if (!module || module->Patterns.IsNull() || module->SongLength == 0) return;
  song.playing = true;
  // ProcessRow has already moved the position past the row now sounding.
  song.row_is_next = true;
  song.order = module->OrderPos;
  song.orders = module->SongLength;
  song.pattern = module->Orders[module->OrderPos % OrderSlots];
  song.row = module->Row;
  song.rows = RowsPerPattern;
  song.speed = module->Speed;
  song.tempo = module->Tempo;
  song.channels = std::min<int>(module->ChannelCount, SongProbe::kChannels);
  song.music_volume = module->MixVolumeLeft;
  const pc::FarPtr* patterns = PatternTable(*module);
  for (int k = 0; k < SongProbe::kRows; ++k) {
    // Rows above or below the current pattern stay blank; neighbouring patterns are not looked up.
    int row = song.row - SongProbe::kRowsAround + k;
    song.row_shown[k] = row >= 0 && row < RowsPerPattern;
    if (!song.row_shown[k]) continue;
    for (int c = 0; c < song.channels; ++c) {
      const PatternCell* cells = rtl::As<PatternCell>(patterns[module->PatternBase + c]);
      song.cells[k][c] = Letters(cells[row]);
    }
  }
  song.volumes_known = true;
  for (int c = 0; c < song.channels; ++c) {
    song.level[c] = Level(ChannelState[c]);
    song.volume[c] = ChannelState[c].Volume;
  }
}
