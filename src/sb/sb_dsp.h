#pragma once
// Finding a Sound Blaster and talking to its DSP and mixer.
#include <cstdint>

#include "pc/far_ptr.h"

struct SbSettings {
  uint16_t BasePort;
  uint16_t ResetPort;       // base + 0x06
  uint16_t ReadPort;        // base + 0x0A
  uint16_t WritePort;       // base + 0x0C, bit 7 of its status = busy
  uint16_t ReadStatusPort;  // base + 0x0E, bit 7 = data ready; reading acknowledges 8-bit IRQs
  uint16_t MixerAddrPort;   // base + 0x04
  uint16_t MixerDataPort;   // base + 0x05
  uint8_t DspMajor;
  uint8_t DspMinor;
  uint8_t Irq;    // 2, 3, 5, 7 or 10
  uint8_t Dma8;   // 0, 1 or 3
  uint8_t Dma16;  // 5, 6 or 7; 0 = none
  uint8_t TimeConstant;
  uint16_t BlockCount;  // bytes per half of the DMA buffer - 1
  pc::FarPtr OldIrqVector;
  uint8_t ReadPending;  // the last DspRead timed out
  void (*Callback)();
  uint8_t Stereo;
  uint8_t SixteenBit;
};

// The card's settings; one card per program.
extern SbSettings SbConfig;

// The DSP commands the driver sends.
enum DspCommand : uint8_t {
  kSingle8 = 0x14,  // one 8-bit block, then stop
  kAuto8 = 0x1C,
  kSetTimeConstant = 0x40,
  kBlockSize = 0x48,
  kHighSpeedAuto8 = 0x90,
  kAuto16 = 0xB6,
  kAuto8Sb16 = 0xC6,
  kHaltDma = 0xD0,
  kSpeakerOn = 0xD1,
  kSpeakerOff = 0xD3,
  kGetVersion = 0xE1,
};

bool SbDetect(uint8_t start_index);
void DspResetPulse();
uint8_t DspRead();
void DspWrite(uint8_t value);
// A block count (bytes or samples, less one), low byte first.
void DspWriteCount(uint16_t count);
void DspGetVersion();
uint8_t DspClass();
uint8_t MixerRead(uint8_t reg);
void MixerWrite(uint8_t reg, uint8_t value);
void SetSpeaker(uint8_t on);
void SetTimeConstant(uint16_t& rate);
uint8_t Sb16ReadIrq();
void Sb16ReadDma();
