// Voice mixing into the MixBuffer.
#include "modplay/mixer.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

// Every byte a segment:offset address can name, up to FFFF:FFFF; the machine backs them all.
constexpr uint32_t kAddressReach = 0xFFFFu * 16 + 0xFFFF + 1;

// A voice as the mixer runs it through one block: the 16-bit byte position and its 8-bit
// fraction are one 24-bit number, so a step is a single add and wraps as the pair does.
struct Voice {
  ChannelRecord* ch;
  const int8_t* data;
  uint32_t position;  // byte << 8 | fraction
  uint32_t step;      // 8.8
  uint32_t end;       // EndOffset << 8
  uint32_t run_end;   // where a run stops: end, or the end of the loop's copies
  uint32_t loop;      // LoopOffset << 8
  uint32_t loop_bytes;
  bool looping;
  bool wide_reads;  // 16 bytes can be read past any position without leaving the memory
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
  v.loop_bytes = ch.LoopOffset < ch.EndOffset ? uint32_t(ch.EndOffset - ch.LoopOffset) : 0;
  // At most a byte a frame, a voice meets the end of its loop exactly, with no bytes to drop,
  // so going back is the same as reading on through the copies the loader wrote after it.
  const bool unrolled = v.looping && v.loop_bytes != 0 && ch.UnrolledEnd > ch.EndOffset && v.step <= 256;
  v.run_end = unrolled ? uint32_t(ch.UnrolledEnd) << 8 : v.end;
  v.gain = int8_t(uint8_t(uint16_t(ch.Volume * mix_volume) >> 8));
  v.wide_reads = ch.SampleData.Linear() + 0x10000u + 16 <= kAddressReach;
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
  uint32_t frames = (v.run_end - v.position + v.step - 1) / v.step;
  return frames < most ? frames : most;
}

// A run never passes the end, which lies below 1 << 24, so only its last step can carry
// past 24 bits.
inline void EndRun(Voice& v, uint32_t position) { v.position = position & 0xFFFFFF; }

#if defined(__x86_64__) || defined(__i386__)
// Eight frames at a time with SSSE3: the bytes of eight consecutive positions lie within 16
// bytes of the first as long as the step is at most kWideStep (2.14 bytes a frame; at 22050 Hz
// that is above a module's highest note), so one load and one byte shuffle fetch them all.
constexpr uint32_t kWideStep = 548;

template <bool kStore>
__attribute__((target("ssse3"))) uint32_t MixEights(const int8_t* data, uint32_t& position, uint32_t step,
                                                    int32_t gain, int16_t* out, uint32_t frames) {
  const __m128i ramp = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(int16_t(step)));
  const __m128i gains = _mm_set1_epi16(int16_t(gain));
  uint32_t p = position, f = 0;
  for (; f + 8 <= frames; f += 8, p += 8 * step) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (p >> 8)));
    __m128i index = _mm_srli_epi16(_mm_add_epi16(ramp, _mm_set1_epi16(int16_t(p & 0xFF))), 8);
    index = _mm_packus_epi16(index, index);
    const __m128i picked = _mm_shuffle_epi8(bytes, index);
    const __m128i samples = _mm_srai_epi16(_mm_unpacklo_epi8(picked, picked), 8);
    __m128i* o = reinterpret_cast<__m128i*>(out + f);
    const __m128i products = _mm_mullo_epi16(samples, gains);
    _mm_storeu_si128(o, kStore ? products : _mm_add_epi16(_mm_loadu_si128(o), products));
  }
  position = p;
  return f;
}

// Sixteen frames at a time with AVX2: the two halves of a register take eight frames each,
// as MixEights does, from 16 bytes loaded at each half's own first position.
template <bool kStore>
__attribute__((target("avx2"))) uint32_t MixSixteens(const int8_t* data, uint32_t& position, uint32_t step,
                                                     int32_t gain, int16_t* out, uint32_t frames) {
  const __m256i ramp = _mm256_mullo_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm256_set1_epi16(int16_t(step)));
  const __m256i gains = _mm256_set1_epi16(int16_t(gain));
  uint32_t p = position, f = 0;
  for (; f + 16 <= frames; f += 16, p += 16 * step) {
    const uint32_t q = p + 8 * step;
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (p >> 8)))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (q >> 8))), 1);
    const __m256i fractions =
        _mm256_setr_m128i(_mm_set1_epi16(int16_t(p & 0xFF)), _mm_set1_epi16(int16_t(q & 0xFF)));
    __m256i index = _mm256_srli_epi16(_mm256_add_epi16(ramp, fractions), 8);
    index = _mm256_packus_epi16(index, index);
    const __m256i picked = _mm256_shuffle_epi8(bytes, index);
    const __m256i samples = _mm256_srai_epi16(_mm256_unpacklo_epi8(picked, picked), 8);
    __m256i* o = reinterpret_cast<__m256i*>(out + f);
    const __m256i products = _mm256_mullo_epi16(samples, gains);
    _mm256_storeu_si256(o, kStore ? products : _mm256_add_epi16(_mm256_loadu_si256(o), products));
  }
  position = p;
  return f;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#elif defined(__wasm_simd128__)
// MixEights in wasm's 128-bit vectors: its swizzle takes the byte shuffle's place.
constexpr uint32_t kWideStep = 548;

template <bool kStore>
uint32_t MixEights(const int8_t* data, uint32_t& position, uint32_t step, int32_t gain, int16_t* out,
                   uint32_t frames) {
  const v128_t ramp =
      wasm_i16x8_mul(wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7), wasm_i16x8_splat(int16_t(step)));
  const v128_t gains = wasm_i16x8_splat(int16_t(gain));
  uint32_t p = position, f = 0;
  for (; f + 8 <= frames; f += 8, p += 8 * step) {
    const v128_t bytes = wasm_v128_load(data + (p >> 8));
    v128_t index = wasm_u16x8_shr(wasm_i16x8_add(ramp, wasm_i16x8_splat(int16_t(p & 0xFF))), 8);
    index = wasm_u8x16_narrow_i16x8(index, index);
    const v128_t samples = wasm_i16x8_extend_low_i8x16(wasm_i8x16_swizzle(bytes, index));
    int16_t* o = out + f;
    const v128_t products = wasm_i16x8_mul(samples, gains);
    wasm_v128_store(o, kStore ? products : wasm_i16x8_add(wasm_v128_load(o), products));
  }
  position = p;
  return f;
}
#endif

// Adds the voice into every `stride`-th word of `out` for `frames` frames. Returns false
// when the voice stops on the way; the words after that stay as they were. With kStore the
// voice's words replace what was there, and those after a stop are cleared: the side's first
// voice so needs no cleared words to start from.
template <bool kStore>
bool MixOne(Voice& v, int16_t* out, int stride, uint32_t frames) {
  for (uint32_t f = 0; f < frames;) {
    if (!Restart(v)) {
      if constexpr (kStore)
        for (; f < frames; ++f) out[size_t(f) * size_t(stride)] = 0;
      return false;
    }
    const uint32_t n = FramesBeforeEnd(v, frames - f);
    const int8_t* data = v.data;
    const int32_t gain = v.gain;
    const uint32_t step = v.step;
    uint32_t position = v.position;
    int16_t* o = out + size_t(f) * size_t(stride);
    uint32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (stride == 1 && step <= kWideStep && v.wide_reads) {
      if (n >= 16 && HasAvx2()) i = MixSixteens<kStore>(data, position, step, gain, o, n);
      if (HasSsse3()) i += MixEights<kStore>(data, position, step, gain, o + i, n - i);
    }
    o += i;
#elif defined(__wasm_simd128__)
    if (stride == 1 && step <= kWideStep && v.wide_reads)
      i = MixEights<kStore>(data, position, step, gain, o, n);
    o += i;
#endif
    for (; i < n; ++i, o += stride) {
      const uint16_t product = uint16_t(data[position >> 8] * gain);
      *o = int16_t(kStore ? product : uint16_t(uint16_t(*o) + product));
      position += step;
    }
    EndRun(v, position);
    f += n;
  }
  return true;
}

// A voice whose gain is 0 adds nothing: it moves on through its runs as MixOne would take it.
bool MoveOn(Voice& v, uint32_t frames) {
  for (uint32_t f = 0; f < frames;) {
    if (!Restart(v)) return false;
    const uint32_t n = FramesBeforeEnd(v, frames - f);
    EndRun(v, v.position + n * v.step);
    f += n;
  }
  return true;
}

bool MixOrMoveOn(Voice& v, int16_t* out, int stride, uint32_t frames) {
  return v.gain == 0 ? MoveOn(v, frames) : MixOne<false>(v, out, stride, frames);
}

void Finish(Voice& v, bool on) {
  if (!on) {
    // A sample that runs out stops the channel where the block began.
    v.ch->Active = 0;
    return;
  }
  // Inside the loop's copies: where the voice stands in the loop itself. Going back happens
  // at a frame's start, so the last frame is where the voice went back, if it did, and its
  // step is added after that.
  if (v.run_end > v.end && v.position >= v.end) {
    uint32_t last = v.position - v.step;
    if (last >= v.end) last = (v.loop + (((last >> 8) - (v.end >> 8)) % v.loop_bytes << 8)) | (last & 0xFF);
    v.position = last + v.step;
  }
  v.ch->Position = uint16_t(v.position >> 8);
  v.ch->Fraction = uint8_t(v.position);
}

}  // namespace

void MixVoice(uint8_t channel, uint8_t side) {
  Voice v = PrepareVoice(channel, side);
  Finish(v, MixOrMoveOn(v, MixBuffer + (side == 1 ? 0 : 1), 2, FramesPerBlock));
}

void MixAllChannels() {
  // Each side is mixed into words of its own, a voice at a time, and the sides are then
  // interleaved into the MixBuffer. The products fit 16 bits and the sums wrap, so the order
  // of the adds never matters.
  static int16_t side_mix[2][MixFrames];
  const uint32_t frames = FramesPerBlock;
  bool filled[2] = {false, false};  // a side's words hold its first voice
  const ModuleInfo& module = *PlayerModule;
  for (uint8_t c = 1; c <= module.ChannelCount; ++c) {
    const ChannelPanning& pan = module.ChannelPan[c - 1];
    if (ChannelState[c - 1].Active == 0 || pan.Muted != 0) continue;
    const uint8_t side = pan.Left > pan.Right ? 1 : 0;
    Voice v = PrepareVoice(c, side);
    const int s = side == 1 ? 0 : 1;
    if (!filled[s] && v.gain != 0) {
      filled[s] = true;
      Finish(v, MixOne<true>(v, side_mix[s], 1, frames));
    } else {
      Finish(v, MixOrMoveOn(v, side_mix[s], 1, frames));
    }
  }
  for (int s = 0; s < 2; ++s)
    if (!filled[s]) std::memset(side_mix[s], 0, frames * sizeof side_mix[s][0]);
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
