// Finding the card and talking to its DSP and mixer, by polling.
#include "sb/sb_dsp.h"

#include "base/system_helpers.h"
#include "pc/api.h"

SbSettings SbConfig;

namespace {

// The DSP's time-outs are counts of polls, not times.
constexpr uint16_t kPollLimit = 65535;
constexpr uint8_t kResetAnswer = 0xAA;
// The scan gives up once the base has gone past the last place a card can be jumpered.
constexpr uint16_t kScanEnd = 0x290;

// The DSP takes a reset only from a line held high for 3 us.
constexpr uint16_t kResetHoldMs = 5;
constexpr uint16_t kPitControl = 0x43, kPitCounter0 = 0x40;
constexpr uint8_t kLatchCounter0 = 0x00;
// The system timer's counter 0 falls by 2 an input clock (0.84 us) in the BIOS's square-wave
// mode, by 1 in rate mode: a fall of 8 is at least 3.3 us in either.
constexpr uint16_t kPulseCountFall = 8;
// Bounds the loop should the counter not move; each read takes several bus cycles.
constexpr int kMostCounterReads = 64;

uint16_t ReadCounter0() {
  pc::Out(kPitControl, kLatchCounter0);
  uint8_t low = pc::In(kPitCounter0);
  return uint16_t(low | pc::In(kPitCounter0) << 8);
}

// Waits by the system timer's count when the BIOS cannot wait. A reload between two reads
// counts as no time, which only makes the wait longer.
void HoldOnTimerCount() {
  uint16_t fallen = 0, last = ReadCounter0();
  for (int i = 0; i < kMostCounterReads && fallen < kPulseCountFall; ++i) {
    uint16_t now = ReadCounter0();
    if (now < last) fallen = uint16_t(fallen + (last - now));
    last = now;
  }
}

enum MixerRegister : uint8_t { kIrqSelect = 0x80, kDmaSelect = 0x81 };

void SetPorts(uint16_t base) {
  SbConfig.BasePort = base;
  SbConfig.ResetPort = uint16_t(base + 0x06);
  SbConfig.ReadPort = uint16_t(base + 0x0A);
  SbConfig.WritePort = uint16_t(base + 0x0C);
  SbConfig.ReadStatusPort = uint16_t(base + 0x0E);
  SbConfig.MixerAddrPort = uint16_t(base + 0x04);
  SbConfig.MixerDataPort = uint16_t(base + 0x05);
}

}  // namespace

bool SbDetect(uint8_t start_index) {
  SetPorts(uint16_t(0x200 + (16 * start_index) % 256));
  for (;;) {
    DspResetPulse();
    // A read that times out gives 0, never the answer.
    if (DspRead() == kResetAnswer) {
      DspGetVersion();
      SetSpeaker(0);
      return true;
    }
    SetPorts(uint16_t(SbConfig.BasePort + 0x10));
    // A start past the last base would otherwise walk the whole I/O space.
    if (SbConfig.BasePort >= kScanEnd) return false;
  }
}

void DspResetPulse() {
  pc::Out(SbConfig.ResetPort, 1);
  // DelayMs's wait, asked of the BIOS here to see its answer: it refuses while another wait
  // runs, as when Esc ends the show from inside a DelayMs.
  if (!bios::Wait(kResetHoldMs * 1000)) HoldOnTimerCount();
  pc::Out(SbConfig.ResetPort, 0);
}

uint8_t DspRead() {
  SbConfig.ReadPending = 1;
  for (uint16_t i = 0; i < kPollLimit; ++i) {
    if (pc::In(SbConfig.ReadStatusPort) & 0x80) {
      SbConfig.ReadPending = 0;
      return pc::In(SbConfig.ReadPort);
    }
  }
  // Timed out: 0 is no reset answer, and as a version it selects the plainest format.
  return 0;
}

void DspWrite(uint8_t value) {
  for (uint16_t i = 0; i < kPollLimit; ++i) {
    if (!(pc::In(SbConfig.WritePort) & 0x80)) {
      pc::Out(SbConfig.WritePort, value);
      return;
    }
  }
}

void DspWriteCount(uint16_t count) {
  DspWrite(uint8_t(count));
  DspWrite(uint8_t(count >> 8));
}

void DspGetVersion() {
  DspWrite(kGetVersion);
  SbConfig.DspMajor = DspRead();
  SbConfig.DspMinor = DspRead();
}

uint8_t DspClass() {
  const uint8_t major = SbConfig.DspMajor;
  if (major == 0 || major == 1) return 1;  // 0: no card answered; the plainest format
  if (major == 2) return SbConfig.DspMinor == 0 ? 1 : 2;
  if (major == 3) return 3;
  return 4;  // later DSPs play everything the 4.xx does
}

uint8_t MixerRead(uint8_t reg) {
  pc::Out(SbConfig.MixerAddrPort, reg);
  return pc::In(SbConfig.MixerDataPort);
}

void MixerWrite(uint8_t reg, uint8_t value) {
  pc::Out(SbConfig.MixerAddrPort, reg);
  pc::Out(SbConfig.MixerDataPort, value);
}

void SetSpeaker(uint8_t on) {
  // On the 4.xx the speaker commands only set a flag; its output is always on.
  if (SbConfig.DspMajor >= 4) return;
  DspWrite(on ? kSpeakerOn : kSpeakerOff);
}

void SetTimeConstant(uint16_t& rate) {
  // SB Pro stereo: the DSP runs at the sum of both sides' rates.
  uint32_t dsp_rate = rate;
  if (SbConfig.DspMajor == 3 && SbConfig.Stereo == 1) dsp_rate *= 2;
  // Callers clamp the rate to 4000..44100 first; 0 would have no period at all.
  uint32_t q = dsp_rate ? 1000000 / dsp_rate : 256;
  SbConfig.TimeConstant = uint8_t((256 - q) % 256);
  uint32_t actual = 1000000 / (256 - SbConfig.TimeConstant);
  rate = uint16_t(actual > 65535 ? 65535 : actual);
  DspWrite(kSetTimeConstant);
  DspWrite(SbConfig.TimeConstant);
}

uint8_t Sb16ReadIrq() {
  uint8_t v = MixerRead(kIrqSelect);
  if (v & 0x01) return 2;
  if (v & 0x02) return 5;
  if (v & 0x04) return 7;
  if (v & 0x08) return 10;
  return 0;
}

void Sb16ReadDma() {
  SbConfig.Dma8 = 0;
  SbConfig.Dma16 = 0;
  uint8_t v = MixerRead(kDmaSelect);
  if (v & 0x01) {
    SbConfig.Dma8 = 0;
  } else if (v & 0x02) {
    SbConfig.Dma8 = 1;
  } else if (v & 0x08) {
    SbConfig.Dma8 = 3;
  }
  v = MixerRead(kDmaSelect);
  if (v & 0x20) {
    SbConfig.Dma16 = 5;
  } else if (v & 0x40) {
    SbConfig.Dma16 = 6;
  } else if (v & 0x80) {
    SbConfig.Dma16 = 7;
  }
}
