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

namespace {

// A voice as the mixer runs it through one block: the 16-bit byte position and its 8-bit
// fraction are one 24-bit number, so a step is a single add and wraps as the pair does.
struct Voice {
  ChannelRecord* ch;
  const int8_t* data;
  uint32_t position;  // byte << 8 | fraction
  uint32_t step;      // 8.8
  uint32_t end;       // EndOffset << 8
  uint32_t loop;      // LoopOffset << 8
  bool looping;
  int32_t gain;
};

Voice PrepareVoice(uint8_t channel, uint8_t side) {
  ChannelRecord& ch = ChannelState[channel - 1];
  const ModuleInfo& module = *PlayerModule;
  const uint16_t mix_volume = side == 1 ? module.MixVolumeLeft : module.MixVolumeRight;
  // Slides and vibrato can leave a period the 16-bit step cannot follow (down to 0); such a
  // channel plays at the highest step there is instead.
  const uint16_t period = ch.Period < MinMixPeriod ? MinMixPeriod : ch.Period;
  Voice v;
  v.ch = &ch;
  v.data = rtl::As<const int8_t>(ch.SampleData);
  v.position = uint32_t(ch.Position) << 8 | ch.Fraction;
  v.step = uint16_t(StepConstant / period);
  v.end = uint32_t(ch.EndOffset) << 8;
  v.loop = uint32_t(ch.LoopOffset) << 8;
  v.looping = ch.Looping == 1;
  v.gain = int8_t(uint8_t(uint16_t(ch.Volume * mix_volume) >> 8));
  return v;
}

// At a frame's start a voice at or past its end goes back to its loop, keeping the fraction,
// or stops. Returns false when it stops.
inline bool Restart(Voice& v) {
  if (v.position < v.end) return true;
  if (!v.looping) return false;
  v.position = v.loop | (v.position & 0xFF);
  return true;
}

// The frames, at most `most`, the voice plays before it next reaches its end. A voice put
// back to a loop that starts at or past the end plays one frame from there.
inline uint32_t FramesBeforeEnd(const Voice& v, uint32_t most) {
  if (v.position >= v.end) return 1;
  if (v.step == 0) return most;
  uint32_t frames = (v.end - v.position + v.step - 1) / v.step;
  return frames < most ? frames : most;
}

// A run never passes the end, which lies below 1 << 24, so only its last step can carry
// past 24 bits.
inline void EndRun(Voice& v, uint32_t position) { v.position = position & 0xFFFFFF; }

// Adds the voice into every `stride`-th word of `out` for `frames` frames. Returns false
// when the voice stops on the way; the words after that stay as they were.
bool MixOne(Voice& v, int16_t* out, int stride, uint32_t frames) {
  for (uint32_t f = 0; f < frames;) {
    if (!Restart(v)) return false;
    const uint32_t n = FramesBeforeEnd(v, frames - f);
    const int8_t* data = v.data;
    const int32_t gain = v.gain;
    const uint32_t step = v.step;
    uint32_t position = v.position;
    int16_t* o = out + size_t(f) * size_t(stride);
    for (uint32_t i = 0; i < n; ++i, o += stride) {
      *o = int16_t(uint16_t(*o) + uint16_t(data[position >> 8] * gain));
      position += step;
    }
    EndRun(v, position);
    f += n;
  }
  return true;
}

// Two voices into contiguous words in one pass: one load and one store of a word per frame
// for the pair. The products fit 16 bits and the sums wrap, so the order of the adds never
// matters.
void MixTwo(Voice& a, Voice& b, bool& a_on, bool& b_on, int16_t* out, uint32_t frames) {
  uint32_t f = 0;
  while (f < frames) {
    if (!Restart(a)) {
      a_on = false;
      b_on = MixOne(b, out + f, 1, frames - f);
      return;
    }
    if (!Restart(b)) {
      b_on = false;
      a_on = MixOne(a, out + f, 1, frames - f);
      return;
    }
    uint32_t n = FramesBeforeEnd(a, frames - f);
    n = FramesBeforeEnd(b, n);
    const int8_t* da = a.data;
    const int8_t* db = b.data;
    const int32_t ga = a.gain, gb = b.gain;
    const uint32_t sa = a.step, sb = b.step;
    uint32_t pa = a.position, pb = b.position;
    int16_t* o = out + f;
    for (uint32_t i = 0; i < n; ++i) {
      o[i] = int16_t(uint16_t(o[i]) + uint16_t(da[pa >> 8] * ga + db[pb >> 8] * gb));
      pa += sa;
      pb += sb;
    }
    EndRun(a, pa);
    EndRun(b, pb);
    f += n;
  }
}

void Finish(const Voice& v, bool on) {
  if (!on) {
    // A sample that runs out stops the channel where the block began.
    v.ch->Active = 0;
    return;
  }
  v.ch->Position = uint16_t(v.position >> 8);
  v.ch->Fraction = uint8_t(v.position);
}

}  // namespace

void MixVoice(uint8_t channel, uint8_t side) {
  Voice v = PrepareVoice(channel, side);
  Finish(v, MixOne(v, MixBuffer + (side == 1 ? 0 : 1), 2, FramesPerBlock));
}

void MixAllChannels() {
  // Each side is mixed into words of its own, two voices at a time, and the sides are then
  // interleaved into the MixBuffer.
  static int16_t side_mix[2][MixFrames];
  const uint32_t frames = FramesPerBlock;
  std::memset(side_mix, 0, sizeof side_mix);
  const ModuleInfo& module = *PlayerModule;
  Voice pending[2];
  bool waiting[2] = {false, false};
  for (uint8_t c = 1; c <= module.ChannelCount; ++c) {
    const ChannelPanning& pan = module.ChannelPan[c - 1];
    if (ChannelState[c - 1].Active == 0 || pan.Muted != 0) continue;
    const int side = pan.Left > pan.Right ? 0 : 1;
    Voice v = PrepareVoice(c, side == 0 ? 1 : 0);
    if (!waiting[side]) {
      pending[side] = v;
      waiting[side] = true;
      continue;
    }
    bool a_on = true, b_on = true;
    MixTwo(pending[side], v, a_on, b_on, side_mix[side], frames);
    Finish(pending[side], a_on);
    Finish(v, b_on);
    waiting[side] = false;
  }
  for (int side = 0; side < 2; ++side)
    if (waiting[side]) Finish(pending[side], MixOne(pending[side], side_mix[side], 1, frames));
  // In groups of a fixed size, which the compiler turns into vector unpacks.
  constexpr uint32_t kGroup = 16;
  uint32_t f = 0;
  for (; f + kGroup <= frames; f += kGroup)
    for (uint32_t i = 0; i < kGroup; ++i) {
      MixBuffer[2 * (f + i)] = side_mix[0][f + i];
      MixBuffer[2 * (f + i) + 1] = side_mix[1][f + i];
    }
  for (; f < frames; ++f) {
    MixBuffer[2 * f] = side_mix[0][f];
    MixBuffer[2 * f + 1] = side_mix[1][f];
  }
}
