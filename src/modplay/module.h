#pragma once
// The loaded module of demo-sb: the record, its sample table and its decoded pattern blocks,
// all held in conventional memory from the DOS heap, and the MOD loader that fills them.
#include <cstdint>
#include <string>

#include "modplay/short_string.h"
#include "pc/far_ptr.h"

constexpr int MaxChannels = 32;
constexpr int SampleSlots = 31;
constexpr int RowsPerPattern = 64;
constexpr int OrderSlots = 128;
constexpr int PeriodCount = 60;

// One decoded pattern cell.
struct PatternCell {
  uint16_t Period;  // 0..4095; 0 = no note
  uint8_t Sample;   // 1..31; 0 = none
  uint8_t Volume;   // 0..64; NoVolume = leave the channel's volume alone
  uint8_t Effect;   // internal code: 0..15 as in the file, 16..31 extended, NoEffect
  uint8_t Param;
  uint8_t Note;    // 0..11
  uint8_t Octave;  // 2..7; 0 when Period is 0
};
constexpr uint8_t NoVolume = 255;
constexpr uint8_t NoEffect = 32;
constexpr uint8_t ExtendedBase = 16;

// One of the 31 samples; Data holds the bytes from the sample's third on, plus two zero bytes
// so that the two offsets playback counts beyond the stored bytes read silence.
struct SampleHeader {
  ShortString<30> Name;
  pc::FarPtr Data;  // null until the sample step has loaded it
  int32_t Length;
  int32_t LoopStart;
  int32_t LoopEnd;  // 0 = no loop
  // A short loop is written out again after LoopEnd, copy after copy, up to here (LoopEnd
  // when it is not): the mixer reads on through the copies instead of going back every few
  // frames, and the bytes it meets are the loop's bytes.
  int32_t UnrolledEnd;
  uint8_t Volume;
  uint8_t FineTune;
};

struct ChannelPanning {
  uint16_t Left;
  uint16_t Right;
  uint8_t Muted;
};

struct ModuleInfo {
  ShortString<255> Title;
  uint16_t MixVolumeLeft;  // lowered by the closing fade while the mixer reads it
  uint16_t MixVolumeRight;
  uint8_t ChannelCount;  // 4, 6 or 8
  ChannelPanning ChannelPan[MaxChannels];
  uint8_t SampleCount;
  pc::FarPtr Samples;  // SampleSlots SampleHeaders
  uint8_t SongLength;
  uint8_t Orders[OrderSlots];
  uint16_t PatternCount;
  // PatternCount * ChannelCount far pointers; entry p * ChannelCount + c - 1 is the block of
  // RowsPerPattern cells of pattern p, channel c.
  pc::FarPtr Patterns;
  uint8_t Speed;
  uint8_t Tempo;
  uint8_t Row;
  uint8_t OrderPos;
  uint8_t Tick;
  uint16_t PatternBase;
  uint8_t SongEnd;
  ShortString<255> FileName;
  int32_t FileSize;
  ShortString<40> FormatName;
};

// Octaves 2..6 of notes 0..11, periods decreasing.
extern const uint16_t PeriodTable[PeriodCount];

// The program's one module.
extern ModuleInfo Module;

void LoadModule(const std::string& file_name, ModuleInfo& module);
void UnloadModule(ModuleInfo& module);
[[noreturn]] void ReportLoadError(int code, ModuleInfo& module);
void SetChannelPanning(ModuleInfo& module);
PatternCell DecodeCell(const uint8_t raw[4], const ModuleInfo& module);
void FindNote(PatternCell& cell);

// The module's tables, as host pointers into conventional memory.
SampleHeader* SampleTable(const ModuleInfo& module);  // 31 entries, sample k at [k - 1]
pc::FarPtr* PatternTable(const ModuleInfo& module);
