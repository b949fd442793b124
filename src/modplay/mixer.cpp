// Voice mixing into the MixBuffer.
#include "modplay/mixer.h"

#include <cstring>

#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"

int16_t MixBuffer[2 * MixFrames];
uint32_t StepConstant;
uint16_t FramesPerBlock;
uint16_t HalfLength;
uint16_t MinMixPeriod;

void SetBlockGeometry(uint16_t rate, uint8_t stereo, uint8_t sixteen_bit) {
  rate = ClampMixRate(rate);
  StepConstant = StepDividend / rate;
  FramesPerBlock = uint16_t(rate / 50);
  HalfLength = FramesPerBlock;
  if (stereo) HalfLength = uint16_t(HalfLength * 2);
  if (sixteen_bit) HalfLength = uint16_t(HalfLength * 2);
  MinMixPeriod = uint16_t(StepConstant / 65536 + 1);
}

void MixVoice(uint8_t channel, uint8_t side) {
  ChannelRecord& ch = ChannelState[channel - 1];
  const ModuleInfo& module = *PlayerModule;
  int16_t* target = MixBuffer + (side == 1 ? 0 : 1);
  const uint16_t mix_volume = side == 1 ? module.MixVolumeLeft : module.MixVolumeRight;

  // Slides and vibrato can leave a period the 16-bit step cannot follow (down to 0); such a
  // channel plays at the highest step there is instead.
  const uint16_t period = ch.Period < MinMixPeriod ? MinMixPeriod : ch.Period;
  const uint16_t step = uint16_t(StepConstant / period);
  const uint8_t step_whole = uint8_t(step >> 8);
  const uint8_t step_fraction = uint8_t(step);
  const int8_t gain = int8_t(uint8_t(uint16_t(ch.Volume * mix_volume) >> 8));

  const int8_t* data = rtl::As<const int8_t>(ch.SampleData);
  const uint16_t end = ch.EndOffset;
  const uint16_t loop = ch.LoopOffset;
  const bool looping = ch.Looping == 1;
  uint16_t position = ch.Position;
  uint8_t fraction = ch.Fraction;

  for (uint16_t f = 0, frames = FramesPerBlock; f < frames; ++f) {
    if (position >= end) {
      if (!looping) {
        ch.Active = 0;
        return;
      }
      position = loop;
    }
    int16_t product = int16_t(data[position] * gain);
    target[2 * f] = int16_t(uint16_t(target[2 * f]) + uint16_t(product));
    unsigned sum = unsigned(fraction) + step_fraction;
    fraction = uint8_t(sum);
    position = uint16_t(position + step_whole + (sum >> 8));
  }
  ch.Position = position;
  ch.Fraction = fraction;
}

void MixAllChannels() {
  std::memset(MixBuffer, 0, 4u * FramesPerBlock);
  const ModuleInfo& module = *PlayerModule;
  for (uint8_t c = 1; c <= module.ChannelCount; ++c) {
    const ChannelPanning& pan = module.ChannelPan[c - 1];
    if (ChannelState[c - 1].Active == 0 || pan.Muted != 0) continue;
    MixVoice(c, pan.Left > pan.Right ? 1 : 0);
  }
}
