// Rows, ticks and the MOD effects.
#include "modplay/sequencer.h"

#include "pc/runtime.h"

ChannelRecord ChannelState[MaxChannels];
// One slot serves the whole row. Channels are read in ascending order, so when several carry a
// jump or a break, the highest-numbered one decides.
RowCommand PendingCommand;
uint8_t PendingParam;
ModuleInfo* PlayerModule;

const int16_t SineTable[64] = {
    0,    25,   50,   74,   98,   121,  142,  162,  181,  198,  213,  226,  237,  245,  251,  255,
    256,  255,  251,  245,  237,  226,  213,  198,  181,  162,  142,  121,  98,   74,   50,   25,
    0,    -25,  -50,  -74,  -98,  -121, -142, -162, -181, -198, -213, -226, -237, -245, -251, -255,
    -256, -255, -251, -245, -237, -226, -213, -198, -181, -162, -142, -121, -98,  -74,  -50,  -25,
};

namespace {

uint8_t High(uint8_t param) { return param >> 4; }
uint8_t Low(uint8_t param) { return param & 0x0F; }

// Period arithmetic is 16-bit; a result of 32768 or more reads as negative.
uint16_t NotNegative(uint16_t period) { return int16_t(period) < 0 ? 0 : period; }

// The sum arrives as an int so that both ends are seen before it narrows to a byte: 3 - 5 gives -2
// and is stored as 0, not 254.
void ClampVolume(ChannelRecord& ch, int volume) {
  ch.Volume = uint8_t(volume > 64 ? 64 : volume < 0 ? 0 : volume);
}

// The high digit wins when both are set: 0x52 slides up by 5, 0x03 down by 3. A zero parameter
// stops the slide instead of recalling the last one.
void VolumeSlideSetUp(ChannelRecord& ch) {
  if (High(ch.Param) != 0) ch.VolumeSlide = int8_t(High(ch.Param));
  else if (Low(ch.Param) != 0) ch.VolumeSlide = int8_t(-Low(ch.Param));
  else ch.VolumeSlide = 0;
}

void VolumeSlideStep(ChannelRecord& ch) { ClampVolume(ch, ch.Volume + ch.VolumeSlide); }

// The subtraction may wrap: 60 - 100 is 65496, which reads as negative, becomes 0 and is then
// raised to 57.
void PortaUpStep(ChannelRecord& ch) {
  uint16_t p = NotNegative(uint16_t(ch.Period - ch.PortaSpeed));
  ch.Period = p < MinSlidePeriod ? MinSlidePeriod : p;
}

void PortaDownStep(ChannelRecord& ch) {
  uint16_t p = NotNegative(uint16_t(ch.Period + ch.PortaSpeed));
  ch.Period = p > MaxPortaDownPeriod ? MaxPortaDownPeriod : p;
}

// The sign of PortaSpeed tells which side of the target counts as overshoot. From 428 to 400 at
// -10 the period goes 418, 408, then 398, which is pulled back to 400 and stays there.
void TonePortaStep(ChannelRecord& ch) {
  if (ch.PortaTarget == 0) return;
  uint16_t p = NotNegative(uint16_t(ch.Period + ch.PortaSpeed));
  if (ch.PortaSpeed > 0 && p > ch.PortaTarget) p = ch.PortaTarget;
  if (ch.PortaSpeed < 0 && p < ch.PortaTarget) p = ch.PortaTarget;
  ch.Period = p;
}

// Depth times the sine, divided toward zero: a swing of at most twice the depth.
int Swing(uint8_t depth, uint8_t pos) { return depth * SineTable[pos & 63] / 128; }

// Each step starts from VibratoBase, not from the last period, so the swings do not add up. Depth
// 4 at position 16 gives 4 * 256 / 128 = 8 above the base. The position moves on after use and
// wraps at 64.
void VibratoStep(ChannelRecord& ch) {
  ch.Period = uint16_t(ch.VibratoBase + Swing(ch.VibratoDepth, ch.VibratoPos));
  ch.VibratoPos = (ch.VibratoPos + ch.VibratoSpeed) & 63;
}

// Works like the vibrato, but on the volume and with a clamp: base 60 and depth 8 reach 60 + 16 =
// 76 at the crest, stored as 64.
void TremoloStep(ChannelRecord& ch) {
  ClampVolume(ch, ch.TremoloBase + Swing(ch.TremoloDepth, ch.TremoloPos));
  ch.TremoloPos = (ch.TremoloPos + ch.TremoloSpeed) & 63;
}

// Cycles through the base period, the high digit's offset and the low digit's offset. Effect code
// 0 with parameter 0 is a cell without an effect, hence the early return.
void ArpeggioStep(ChannelRecord& ch, uint8_t tick) {
  if (ch.Param == 0 || ch.Period == 0) return;
  uint8_t offset = 0;
  switch (tick % 3) {
    case 0:
      ch.Period = ch.ArpeggioBase;
      return;
    case 1:
      offset = High(ch.Param);
      break;
    default:
      offset = Low(ch.Param);
      break;
  }
  if (offset == 0) return;
  // Notes past the top of the table (and a channel whose last note had none) play the
  // table's last period.
  unsigned entry = unsigned((ch.Octave - 2) * 12 + ch.Note + offset);
  // A negative sum turns into a huge unsigned index, so one comparison guards both ends. Octave 3,
  // note 4 and offset 3 give entry 12 + 4 + 3 = 19.
  ch.PortaSpeed = int16_t(PeriodTable[entry < PeriodCount ? entry : PeriodCount - 1]);
  ch.Period = NotNegative(uint16_t(ch.PortaSpeed));
  if (ch.Period < MinSlidePeriod) ch.Period = MinSlidePeriod;
}

// The part of an effect that happens once, as its row starts: remembering parameters, saving the
// base values that later ticks swing around, and the fine slides. StartRowChannel must have stored
// the cell's volume, period, effect and parameter before this, or the bases would belong to the
// previous note. For most slides a zero parameter keeps the earlier speed.
void RowTickAction(ChannelRecord& ch, const PatternCell& cell) {
  ModuleInfo& module = *PlayerModule;
  switch (ch.Effect) {
    case Arpeggio:
      // ArpeggioStep returns to this period on every third tick, and ProcessRow restores it before
      // the next row is read.
      ch.ArpeggioBase = ch.Period;
      break;
    case PortaUp:
    case PortaDown:
      if (ch.Param != 0) ch.PortaSpeed = ch.Param;
      break;
    case TonePorta:
      if (ch.Param != 0) ch.PortaSpeed = ch.Param;
      if (cell.Period != 0) ch.PortaTarget = cell.Period;
      // TonePortaStep adds the speed, so a downward slide needs it negative: from 428 to 400,
      // speed 8 becomes -8. The test for a positive speed keeps a row without a parameter from
      // flipping it back.
      if (ch.PortaTarget < ch.Period && ch.PortaSpeed > 0) ch.PortaSpeed = int16_t(-ch.PortaSpeed);
      break;
    case Vibrato:
      ch.VibratoBase = ch.Period;
      if (High(ch.Param) != 0) ch.VibratoSpeed = High(ch.Param);
      if (Low(ch.Param) != 0) ch.VibratoDepth = Low(ch.Param);
      break;
    case TonePortaVolumeSlide:
      VolumeSlideSetUp(ch);
      if (cell.Period != 0) {
        ch.PortaTarget = cell.Period;
        if (ch.PortaTarget < ch.Period) ch.PortaSpeed = int16_t(-ch.PortaSpeed);
      }
      break;
    case VibratoVolumeSlide:
      ch.VibratoBase = ch.Period;
      VolumeSlideSetUp(ch);
      break;
    case Tremolo:
      ch.TremoloBase = ch.Volume;
      if (High(ch.Param) != 0) ch.TremoloSpeed = High(ch.Param);
      if (Low(ch.Param) != 0) ch.TremoloDepth = Low(ch.Param);
      break;
    case SampleOffset:
      // The parameter counts blocks of 256 bytes: 0x12 starts at byte 4608.
      ch.Position = uint16_t(ch.Param << 8);
      ch.Fraction = 0;
      break;
    case VolumeSlideEffect:
      VolumeSlideSetUp(ch);
      break;
    case PositionJump:
      PendingCommand = RowCommand::PositionJump;
      PendingParam = ch.Param;
      break;
    case PatternBreak:
      PendingCommand = RowCommand::PatternBreak;
      PendingParam = ch.Param;
      break;
    case SetSpeed:
      // Values 1 to 31 are ticks per row, other values the tempo: 6 changes Speed, 125 changes
      // Tempo.
      if (ch.Param >= 1 && ch.Param <= 31) module.Speed = ch.Param;
      else module.Tempo = ch.Param;
      break;
    // The fine slides step here and have no case in LaterTickAction, so they move once per row
    // whatever the speed.
    case FinePortaUp:
      if (ch.Param != 0) ch.PortaSpeed = ch.Param;
      PortaUpStep(ch);
      break;
    case FinePortaDown:
      if (ch.Param != 0) ch.PortaSpeed = ch.Param;
      PortaDownStep(ch);
      break;
    case FineVolumeUp:
      if (ch.Param != 0) ch.VolumeSlide = int8_t(ch.Param);
      VolumeSlideStep(ch);
      break;
    case FineVolumeDown:
      if (ch.Param != 0) ch.VolumeSlide = int8_t(-ch.Param);
      VolumeSlideStep(ch);
      break;
    default:
      break;
  }
}

// Runs on ticks 1 to Speed - 1. Effects without a case here have done all their work in
// RowTickAction.
void LaterTickAction(ChannelRecord& ch, uint8_t tick) {
  switch (ch.Effect) {
    case Arpeggio:
      ArpeggioStep(ch, tick);
      break;
    case PortaUp:
      PortaUpStep(ch);
      break;
    case PortaDown:
      PortaDownStep(ch);
      break;
    case TonePorta:
      TonePortaStep(ch);
      break;
    case Vibrato:
      VibratoStep(ch);
      break;
    case TonePortaVolumeSlide:
      TonePortaStep(ch);
      VolumeSlideStep(ch);
      break;
    case VibratoVolumeSlide:
      VibratoStep(ch);
      VolumeSlideStep(ch);
      break;
    case Tremolo:
      TremoloStep(ch);
      break;
    case VolumeSlideEffect:
      VolumeSlideStep(ch);
      break;
    default:
      break;
  }
}

// The pattern table holds one block pointer per channel, so pattern 3 of a four-channel module
// starts at entry 12. This must follow each change of OrderPos, or FetchCell goes on reading the
// old pattern.
void SetPatternBase(ModuleInfo& module) {
  module.PatternBase = uint16_t(module.Orders[module.OrderPos] * module.ChannelCount);
}

}  // namespace

// At speed 6, five calls run the effects as ticks 1 to 5 and the sixth reads a row, which sets
// Tick back to 0. The test for equality is enough because SetSpeed acts inside ProcessRow, before
// that reset, so a lowered speed is not overtaken.
void SequencerTick() {
  ModuleInfo& module = *PlayerModule;
  ++module.Tick;
  if (module.Tick == module.Speed) {
    ProcessRow();
    return;
  }
  for (int c = 0; c < module.ChannelCount; ++c) LaterTickAction(ChannelState[c], module.Tick);
}

// Plays the row at the current position, then moves the position on. After it returns, Row and
// OrderPos name the row to be read next, not the one sounding.
void ProcessRow() {
  ModuleInfo& module = *PlayerModule;
  PendingCommand = RowCommand::None;
  for (int c = 0; c < module.ChannelCount; ++c) {
    ChannelRecord& ch = ChannelState[c];
    // Must come before the new cells replace Effect; otherwise a transposed period would carry
    // over into the next row.
    if (ch.Effect == Arpeggio && ch.Period != 0) ch.Period = ch.ArpeggioBase;
  }
  for (uint8_t c = 1; c <= module.ChannelCount; ++c) {
    PatternCell cell;
    FetchCell(module, c, cell);
    StartRowChannel(c, cell);
  }
  // Applied after the last channel, because FetchCell reads Row and PatternBase for each of them.
  switch (PendingCommand) {
    case RowCommand::PositionJump:
      module.Row = 0;
      module.OrderPos = PendingParam;
      if (module.OrderPos >= module.SongLength) module.OrderPos = 0;
      SetPatternBase(module);
      break;
    case RowCommand::PatternBreak:
      // The two hex digits are read as decimal ones: 0x32 means row 32, not 50.
      module.Row = uint8_t(Low(PendingParam) + High(PendingParam) * 10);
      // A break beyond the last row starts the next pattern from its top.
      if (module.Row >= RowsPerPattern) module.Row = 0;
      ++module.OrderPos;
      if (module.OrderPos >= module.SongLength) module.OrderPos = 0;
      SetPatternBase(module);
      break;
    case RowCommand::None:
      AdvanceRow(module);
      break;
  }
  module.Tick = 0;
}

void FetchCell(const ModuleInfo& module, uint8_t channel, PatternCell& cell) {
  pc::FarPtr block = PatternTable(module)[module.PatternBase + channel - 1];
  cell = rtl::As<PatternCell>(block)[module.Row];
}

// Empty fields leave the channel's values alone, so a cell may change only the volume or only the
// sample.
void StartRowChannel(uint8_t channel, const PatternCell& cell) {
  ChannelRecord& ch = ChannelState[channel - 1];
  if (cell.Volume != NoVolume) ch.Volume = cell.Volume;
  if (cell.Sample != 0) {
    const SampleHeader& s = SampleTable(*PlayerModule)[cell.Sample - 1];
    // An empty sample leaves the previous sample's data and bounds in place.
    if (s.Length != 0) {
      ch.Looping = s.LoopEnd != 0 ? 1 : 0;
      ch.SampleData = s.Data;
      ch.EndOffset = uint16_t(ch.Looping ? s.LoopEnd : s.Length);
      ch.UnrolledEnd = uint16_t(ch.Looping ? s.UnrolledEnd : s.Length);
      // A loop of no length at the very end would restart on the byte after the stored
      // ones; the last padding byte reads the same silence.
      ch.LoopOffset = uint16_t(s.LoopStart < s.Length ? s.LoopStart : s.Length - 1);
    }
  }
  // With a tone portamento the cell's period is a target, not a new note: the current period and
  // position carry on, and RowTickAction stores the target.
  bool tone_porta = cell.Effect == TonePorta || cell.Effect == TonePortaVolumeSlide;
  if (cell.Period != 0 && !tone_porta) {
    ch.Active = 1;
    ch.Period = cell.Period;
    if (cell.Effect != SampleOffset) {
      ch.Position = 0;
      ch.Fraction = 0;
    }
  }
  if (cell.Period != 0) {
    ch.Note = cell.Note;
    ch.Octave = cell.Octave;
    ch.SampleNumber = cell.Sample;
  }
  ch.Effect = cell.Effect;
  ch.Param = cell.Param;
  RowTickAction(ch, cell);
}

void AdvanceRow(ModuleInfo& module) {
  ++module.Row;
  if (module.Row < RowsPerPattern) return;
  module.Row = 0;
  ++module.OrderPos;
  if (module.OrderPos >= module.SongLength) {
    module.OrderPos = 0;
    // Raised when the rows run off the last order; a jump or break that wraps in ProcessRow does
    // not raise it.
    module.SongEnd = 1;
  }
  SetPatternBase(module);
}
