// The MOD loader: header, decoded patterns and sample data into conventional memory.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "pc/runtime.h"

ModuleInfo Module;

const uint16_t PeriodTable[PeriodCount] = {
    1712, 1616, 1525, 1440, 1357, 1281, 1209, 1141, 1077, 1017, 961, 907,  //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,  //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,  //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113,  //
    107,  101,  95,   90,   85,   80,   76,   71,   67,   64,   60,  57,
};

namespace {

constexpr uint32_t HeaderSize = 1084;
constexpr int TitleOffset = 0;
constexpr int TitleChars = 20;
constexpr int SampleHeadersOffset = 20;
constexpr int SampleHeaderSize = 30;
constexpr int SampleNameChars = 22;
constexpr int SongLengthOffset = 950;
constexpr int OrdersOffset = 952;
constexpr int SignatureOffset = 1080;
constexpr uint32_t CellBytes = 4;
constexpr uint32_t SampleReserve = 10240;  // heap kept free for what loads after the samples
constexpr uint32_t SamplePadding = 2;
constexpr uint32_t MaxFileChannels = 8;

struct Signature {
  const char* tag;
  uint8_t channels;
  const char* format_name;  // null: the format name is left as it was
};
constexpr Signature Signatures[] = {
    {"M.K.", 4, "4-channel"}, {"M!K!", 4, "4-channel"}, {"FLT4", 4, nullptr},     {"8CHN", 8, "8-channel"},
    {"FLT8", 8, nullptr},     {"OCTA", 8, "8-channel"}, {"6CHN", 6, "6-channel"},
};

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The bytes before the first NUL, at most max_chars of them.
std::string_view FieldName(const uint8_t* bytes, size_t max_chars) {
  const char* chars = reinterpret_cast<const char*>(bytes);
  size_t n = 0;
  while (n < max_chars && chars[n] != 0) ++n;
  return {chars, n};
}

// Word counts double in 16 bits: a count of 32768 or more wraps.
int32_t WordsToBytes(uint16_t words) { return uint16_t(words * 2); }

void ConvertSampleHeader(const uint8_t* raw, SampleHeader& s) {
  s = SampleHeader{};
  s.Name.Assign(FieldName(raw, SampleNameChars));
  s.Length = WordsToBytes(Word(raw + 22));
  s.FineTune = raw[24];
  s.Volume = raw[25] > 64 ? 64 : raw[25];
  s.LoopStart = WordsToBytes(Word(raw + 26));
  s.LoopEnd = s.LoopStart + WordsToBytes(Word(raw + 28));

  if (s.LoopEnd <= 4) s.LoopEnd = 0;
  if (s.LoopStart > s.Length) s.LoopStart = s.LoopStart + s.Length - s.LoopEnd;
  if (s.LoopEnd > s.Length) {
    s.LoopStart = s.LoopStart + s.Length - s.LoopEnd;
    s.LoopEnd = s.Length;
    if (s.LoopStart < 0) s.LoopStart = 0;
  }
}

// Loops shorter than this are unrolled to at least kUnrolledBytes after their end.
constexpr int32_t kUnrollBelow = 256;
constexpr int32_t kUnrolledBytes = 512;

// A loaded sample's block: the bytes from its third on, the loop's copies, and the padding.
uint32_t SampleBlockBytes(const SampleHeader& s) {
  int32_t stored = s.Length - 2;
  return uint32_t(std::max(stored, s.UnrolledEnd)) + SamplePadding;
}

// Where the copies of the sample's loop would end; LoopEnd for a loop that is not unrolled.
int32_t UnrollEnd(const SampleHeader& s) {
  const int32_t loop = s.LoopEnd - s.LoopStart;
  if (s.LoopEnd == 0 || s.LoopStart < 0 || s.LoopStart >= s.Length || loop <= 0 || loop >= kUnrollBelow)
    return s.LoopEnd;
  const int32_t end = s.LoopEnd + (kUnrolledBytes + loop - 1) / loop * loop;
  // Mixing positions are 16-bit offsets.
  return end + int32_t(SamplePadding) <= 0xFFFF ? end : s.LoopEnd;
}

// Writes the loop again after its end up to UnrolledEnd. Those bytes are never played as
// themselves: a looping sample goes back to LoopStart whenever it reaches LoopEnd.
void UnrollLoop(const SampleHeader& s, uint8_t* data) {
  const int32_t loop = s.LoopEnd - s.LoopStart;
  for (int32_t k = 0; s.LoopEnd + k < s.UnrolledEnd; ++k) data[s.LoopEnd + k] = data[s.LoopStart + k % loop];
}

bool SetChannelsFromSignature(const uint8_t* tag, ModuleInfo& module) {
  module.ChannelCount = 4;
  for (const Signature& s : Signatures) {
    if (std::memcmp(tag, s.tag, 4) != 0) continue;
    module.ChannelCount = s.channels;
    if (s.format_name) module.FormatName.Assign(s.format_name);
    return true;
  }
  return false;
}

int32_t TotalSampleLength(const ModuleInfo& module) {
  int32_t total = 0;
  const SampleHeader* samples = SampleTable(module);
  for (int k = 0; k < SampleSlots; ++k) total += samples[k].Length;
  return total;
}

// Playback needs a pattern behind every position it can reach; a module that cannot give
// one is not played at all.
bool SongIsPlayable(const ModuleInfo& module) {
  if (module.SongLength == 0 || module.SongLength > OrderSlots || module.PatternCount == 0) return false;
  for (int i = 0; i < module.SongLength; ++i)
    if (module.Orders[i] >= module.PatternCount) return false;
  return true;
}

// A read whose failure is reported at the end of its step.
bool ReadAll(rtl::File& f, void* buffer, uint32_t bytes) {
  uint32_t got = 0;
  rtl::BlockRead(f, buffer, bytes, &got, rtl::Io::Unchecked);
  return rtl::IoResult() == 0 && got == bytes;
}

void ReadHeader(rtl::File& f, ModuleInfo& module) {
  if (module.FileSize < int32_t(HeaderSize)) ReportLoadError(1, module);
  uint8_t header[HeaderSize];
  if (!ReadAll(f, header, HeaderSize)) ReportLoadError(2, module);
  if (!SetChannelsFromSignature(header + SignatureOffset, module)) ReportLoadError(1, module);

  module.Samples = rtl::GetMem(SampleSlots * sizeof(SampleHeader));
  module.Title.Assign(FieldName(header + TitleOffset, TitleChars));
  SampleHeader* samples = SampleTable(module);
  for (int k = 0; k < SampleSlots; ++k)
    ConvertSampleHeader(header + SampleHeadersOffset + SampleHeaderSize * k, samples[k]);
  module.SongLength = header[SongLengthOffset];
  std::memcpy(module.Orders, header + OrdersOffset, OrderSlots);
  module.SampleCount = 0;
  for (int k = 0; k < SampleSlots; ++k)
    if (Word(header + SampleHeadersOffset + SampleHeaderSize * k + 22) != 0) ++module.SampleCount;

  // Whatever follows the header and is not sample data is patterns, whole ones only.
  int32_t pattern_bytes = module.FileSize - (int32_t(HeaderSize) + TotalSampleLength(module));
  int32_t patterns = pattern_bytes / int32_t(module.ChannelCount * RowsPerPattern * CellBytes);
  module.PatternCount = patterns > 0 ? uint8_t(patterns) : 0;
  if (!SongIsPlayable(module)) {
    UnloadModule(module);
    ReportLoadError(1, module);
  }
  SetChannelPanning(module);
}

void ReadPatterns(rtl::File& f, ModuleInfo& module) {
  const uint32_t channels = module.ChannelCount;
  module.Patterns = rtl::GetMem(module.PatternCount * channels * sizeof(pc::FarPtr));
  pc::FarPtr* blocks = PatternTable(module);
  std::memset(static_cast<void*>(blocks), 0, module.PatternCount * channels * sizeof(pc::FarPtr));
  uint8_t raw[MaxFileChannels * RowsPerPattern * CellBytes];
  bool failed = false;
  for (uint32_t p = 0; p < module.PatternCount; ++p) {
    for (uint32_t c = 0; c < channels; ++c)
      blocks[p * channels + c] = rtl::GetMem(RowsPerPattern * sizeof(PatternCell));
    uint32_t bytes = channels * RowsPerPattern * CellBytes;
    // A short read leaves the rest of the buffer as the last full read left it; the step's
    // failure ends the load before any of it is played.
    if (!ReadAll(f, raw, bytes)) failed = true;
    for (uint32_t c = 0; c < channels; ++c) {
      PatternCell* cells = rtl::As<PatternCell>(blocks[p * channels + c]);
      for (uint32_t r = 0; r < RowsPerPattern; ++r)
        cells[r] = DecodeCell(raw + (r * channels + c) * CellBytes, module);
    }
  }
  if (failed) ReportLoadError(3, module);
}

void ReadSamples(rtl::File& f, ModuleInfo& module) {
  int64_t total = TotalSampleLength(module);
  if (int64_t(rtl::MemAvail()) - SampleReserve < total) ReportLoadError(5, module);
  SampleHeader* samples = SampleTable(module);
  bool failed = false;
  for (int k = 0; k < SampleSlots; ++k) {
    SampleHeader& s = samples[k];
    s.UnrolledEnd = s.LoopEnd;
    if (s.Length == 0) continue;
    uint32_t stored = uint32_t(s.Length) - 2;
    if (uint32_t(s.Length) > rtl::MaxAvail()) ReportLoadError(5, module);
    // The copies take heap only where it is to spare: they change no sound, so a module that
    // loaded without them still loads.
    const int32_t unrolled = UnrollEnd(s);
    const int64_t extra = int64_t(unrolled) - s.Length;
    if (extra <= 0 || int64_t(rtl::MemAvail()) - SampleReserve - total >= extra) s.UnrolledEnd = unrolled;
    total -= s.Length;
    s.Data = rtl::GetMem(SampleBlockBytes(s));
    uint8_t* data = rtl::Bytes(s.Data);
    std::memset(data, 0, SampleBlockBytes(s));
    uint8_t dropped[2];
    if (!ReadAll(f, dropped, 2)) failed = true;
    if (!ReadAll(f, data, stored)) failed = true;
    UnrollLoop(s, data);
  }
  if (failed) ReportLoadError(4, module);
}

}  // namespace

SampleHeader* SampleTable(const ModuleInfo& module) { return rtl::As<SampleHeader>(module.Samples); }
pc::FarPtr* PatternTable(const ModuleInfo& module) { return rtl::As<pc::FarPtr>(module.Patterns); }

void LoadModule(const std::string& file_name, ModuleInfo& module) {
  rtl::File f;
  rtl::Assign(f, file_name);
  rtl::Reset(f, 1);
  module.FileName.Assign(file_name);
  module.FileSize = rtl::FileSize(f);
  module.Speed = 6;
  module.Tempo = 125;
  ReadHeader(f, module);
  ReadPatterns(f, module);
  ReadSamples(f, module);
  rtl::Close(f);
}

void UnloadModule(ModuleInfo& module) {
  if (!module.Samples.IsNull()) {
    SampleHeader* samples = SampleTable(module);
    for (int k = 0; k < SampleSlots; ++k) {
      SampleHeader& s = samples[k];
      if (s.Length == 0 || s.Data.IsNull()) continue;
      rtl::FreeMem(s.Data, SampleBlockBytes(s));
      s.Data = {};
    }
    rtl::FreeMem(module.Samples, SampleSlots * sizeof(SampleHeader));
  }
  if (!module.Patterns.IsNull()) {
    const uint32_t blocks = module.PatternCount * uint32_t(module.ChannelCount);
    pc::FarPtr* table = PatternTable(module);
    // A failed load may end with only part of the table filled; the rest is still null.
    for (uint32_t i = 0; i < blocks; ++i)
      if (!table[i].IsNull()) rtl::FreeMem(table[i], RowsPerPattern * sizeof(PatternCell));
    rtl::FreeMem(module.Patterns, blocks * sizeof(pc::FarPtr));
  }
  module = ModuleInfo{};
}

void ReportLoadError(int code, ModuleInfo& module) {
  static const char* const messages[] = {
      "ERROR: Not a .MOD file or it is corrupt!",
      "ERROR: Could not read the file header!",
      "ERROR: Could not read the patterns!",
      "ERROR: Could not load the samples!",
      "ERROR: Not enough conventional mem for the samples!",
  };
  rtl::WriteLn();
  rtl::WriteLn(messages[code - 1]);
  if (code >= 2) UnloadModule(module);
  rtl::Halt(2);
}

void SetChannelPanning(ModuleInfo& module) {
  uint16_t m = uint16_t(1024 / module.ChannelCount);
  if (StereoOutput == 1) m = uint16_t(m * 2);
  m = uint16_t(m - 10);
  module.MixVolumeLeft = m;
  module.MixVolumeRight = m;
  for (int i = 0; i < module.ChannelCount; ++i) {
    bool left = i % 4 == 0 || i % 4 == 3;
    module.ChannelPan[i].Left = left ? 64 : 0;
    module.ChannelPan[i].Right = left ? 0 : 64;
  }
}

PatternCell DecodeCell(const uint8_t raw[4], const ModuleInfo& module) {
  PatternCell cell{};
  cell.Period = uint16_t((raw[0] & 0x0F) << 8 | raw[1]);
  FindNote(cell);
  cell.Sample = uint8_t((raw[0] & 0xF0) | raw[2] >> 4);
  // Only 31 sample slots exist; a higher number names nothing.
  if (cell.Sample > SampleSlots) cell.Sample = 0;
  cell.Effect = raw[2] & 0x0F;
  cell.Param = raw[3];
  cell.Volume = cell.Sample != 0 ? SampleTable(module)[cell.Sample - 1].Volume : NoVolume;
  switch (cell.Effect) {
    case 0x0:
      if (cell.Param == 0) cell.Effect = NoEffect;
      break;
    case 0xC:
      cell.Volume = cell.Param > 64 ? 64 : cell.Param;
      break;
    case 0xE:
      cell.Effect = uint8_t(ExtendedBase + (cell.Param >> 4));
      cell.Param &= 0x0F;
      break;
    default:
      break;
  }
  return cell;
}

void FindNote(PatternCell& cell) {
  cell.Note = 0;
  cell.Octave = 0;
  if (cell.Period == 0) return;
  cell.Octave = 7;
  for (int i = 0; i < PeriodCount; ++i) {
    if (PeriodTable[i] <= cell.Period) {
      cell.Octave = uint8_t(2 + i / 12);
      cell.Note = uint8_t(i % 12);
      return;
    }
  }
}
