#pragma once
// The row/tick sequencer: one tick per mixing block turns the module into channel state.
#include <cstdint>

#include "modplay/module.h"
#include "pc/far_ptr.h"

struct ChannelRecord {
  uint8_t Active;   // the channel sounds; the mixer clears it at the end of an unlooped sample
  uint8_t Looping;  // the taken sample loops
  uint8_t Note;     // of the last cell with a period
  uint8_t Octave;
  uint16_t Period;
  uint8_t SampleNumber;
  pc::FarPtr SampleData;  // the taken sample's stored bytes
  uint16_t LoopOffset;
  uint16_t EndOffset;    // exclusive: LoopEnd for a looping sample, else Length
  uint16_t UnrolledEnd;  // the loop's bytes go on up to here (SampleHeader::UnrolledEnd)
  uint16_t Position;
  uint8_t Fraction;  // 1/256 of a sample byte
  uint8_t Volume;    // 0..64
  uint8_t Effect;
  uint8_t Param;
  uint16_t ArpeggioBase;
  int16_t PortaSpeed;    // shared by every slide, signed by the tone portamento's direction
  uint16_t PortaTarget;  // 0 = none yet
  uint16_t VibratoBase;
  uint8_t VibratoPos;  // 0..63
  uint8_t VibratoDepth;
  uint8_t VibratoSpeed;
  uint8_t TremoloBase;
  uint8_t TremoloPos;
  uint8_t TremoloDepth;
  uint8_t TremoloSpeed;
  int8_t VolumeSlide;
};

// Channels 1..32 at [c - 1].
extern ChannelRecord ChannelState[MaxChannels];

enum class RowCommand : uint8_t { None, PositionJump, PatternBreak };
extern RowCommand PendingCommand;
extern uint8_t PendingParam;

// The module the sequencer plays; set by the player start.
extern ModuleInfo* PlayerModule;

// 256 * sin(2 pi i / 64), rounded.
extern const int16_t SineTable[64];

// Lowest and highest periods the slides leave.
constexpr uint16_t MinSlidePeriod = 57;
constexpr uint16_t MaxPortaDownPeriod = 856;

// Effect codes as the loader stores them.
enum EffectCode : uint8_t {
  Arpeggio = 0,
  PortaUp = 1,
  PortaDown = 2,
  TonePorta = 3,
  Vibrato = 4,
  TonePortaVolumeSlide = 5,
  VibratoVolumeSlide = 6,
  Tremolo = 7,
  SampleOffset = 9,
  VolumeSlideEffect = 10,
  PositionJump = 11,
  SetVolume = 12,
  PatternBreak = 13,
  SetSpeed = 15,
  FinePortaUp = 17,
  FinePortaDown = 18,
  FineVolumeUp = 26,
  FineVolumeDown = 27,
};

void SequencerTick();
void ProcessRow();
void FetchCell(const ModuleInfo& module, uint8_t channel, PatternCell& cell);
void StartRowChannel(uint8_t channel, const PatternCell& cell);
void AdvanceRow(ModuleInfo& module);
