// Double-buffered output: the DSP's start sequence, its interrupt, start and stop.
#include "sb/sb_output.h"

#include "pc/api.h"
#include "sb/sb_dsp.h"

namespace {

// Mode byte of the 4.xx commands.
constexpr uint8_t kModeSigned = 0x10, kModeStereo = 0x20;
constexpr uint8_t kMixerOutput = 0x0E, kMixerStereo = 0x02;
constexpr uint16_t kAck16Offset = 0x0F;

// 16-bit output goes over the 16-bit channel when the card has one.
uint8_t OutputChannel() {
  return SbConfig.SixteenBit == 1 && SbConfig.Dma16 > 0 ? SbConfig.Dma16 : SbConfig.Dma8;
}

}  // namespace

void DspStartTransfer() {
  switch (SbConfig.DspMajor) {
    case 1:
      // Single-cycle: the interrupt handler starts every following block.
      DspWrite(kSingle8);
      DspWriteCount(SbConfig.BlockCount);
      return;
    case 2:
      DspWrite(kBlockSize);
      DspWriteCount(SbConfig.BlockCount);
      DspWrite(SbConfig.DspMinor == 0 ? kAuto8 : kHighSpeedAuto8);
      return;
    case 3:
      if (SbConfig.Stereo) MixerWrite(kMixerOutput, MixerRead(kMixerOutput) | kMixerStereo);
      DspWrite(kBlockSize);
      DspWriteCount(SbConfig.BlockCount);
      DspWrite(kHighSpeedAuto8);
      return;
    default: {
      uint8_t stereo = SbConfig.Stereo ? kModeStereo : 0;
      if (SbConfig.SixteenBit == 1) {
        DspWrite(kAuto16);
        DspWrite(uint8_t(kModeSigned | stereo));
        // The count is in 16-bit samples.
        DspWriteCount(uint16_t((SbConfig.BlockCount + 1) / 2 - 1));
      } else {
        DspWrite(kAuto8Sb16);
        DspWrite(stereo);
        DspWriteCount(SbConfig.BlockCount);
      }
      return;
    }
  }
}

void SbStartOutput(pc::FarPtr buffer, uint16_t half_length, uint16_t& rate, void (*callback)()) {
  SbConfig.BlockCount = uint16_t(half_length - 1);
  SbConfig.Callback = callback;
  SetTimeConstant(rate);
  InstallIrqHandler(SbIrqHandler);
  // The controller loops over both halves by itself; the DSP interrupts after each.
  DmaProgram(OutputChannel(), buffer, 2u * half_length, 1);
  SetSpeaker(1);
  DspStartTransfer();
}

void SbStopOutput() {
  DspWrite(kHaltDma);
  RemoveIrqHandler();
  DmaMask(OutputChannel());
  SetSpeaker(0);
  if (SbConfig.DspMajor == 3) MixerWrite(kMixerOutput, uint8_t(MixerRead(kMixerOutput) & ~kMixerStereo));
}

void SbIrqHandler() {
  // The DSP 1 stops after each block; the DMA controller runs on by itself.
  if (SbConfig.DspMajor == 1) {
    DspWrite(kSingle8);
    DspWriteCount(SbConfig.BlockCount);
  }
  if (SbConfig.SixteenBit == 1) {
    pc::In(uint16_t(SbConfig.BasePort + kAck16Offset));
  } else {
    pc::In(SbConfig.ReadStatusPort);
  }
  if (SbConfig.Irq > 7) PicEoiSlave();
  PicEoiMaster();
  pc::Sti();
  if (SbConfig.Callback) SbConfig.Callback();
}
