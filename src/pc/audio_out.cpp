#include "pc/audio_out.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace pc {

int32_t* AudioOut::Reserve(int64_t frame, int64_t frames, size_t& mixed) {
  size_t needed_end = begin_ + size_t(frame + frames - taken_) * 2;
  if (needed_end > mix_.size()) {
    // Move what is not yet taken to the front; grow only when that is not room enough. The
    // buffer keeps room for several pushes, so this happens every so many of them.
    if (end_ > begin_) std::memmove(mix_.data(), mix_.data() + begin_, (end_ - begin_) * sizeof(int32_t));
    end_ -= begin_;
    needed_end -= begin_;
    begin_ = 0;
    if (needed_end > mix_.size()) mix_.resize(std::max(needed_end, 4 * mix_.size() + kMinRoom));
  }
  const size_t at = begin_ + size_t(frame - taken_) * 2;
  if (at > end_) {
    // Frames between the mix's end and this push no device played: silence.
    int32_t* clear = mix_.data() + end_;
    size_t n = at - end_;
#if defined(__wasm_simd128__)
    // The web build's memset stores 8 bytes at a time.
    for (; n >= 4; n -= 4, clear += 4) wasm_v128_store(clear, wasm_i32x4_splat(0));
#endif
    std::memset(clear, 0, n * sizeof(int32_t));
    end_ = at;
  }
  mixed = std::min(size_t(frames), (end_ - at) / 2);
  end_ = std::max(end_, needed_end);
  return mix_.data() + at;
}

void AudioOut::Take(int64_t end_frame, std::vector<int16_t>& out) {
  if (end_frame <= taken_) return;
  const size_t samples = size_t(end_frame - taken_) * 2;
  const size_t have = std::min(samples, end_ - begin_);
  const size_t at = out.size();
  out.resize(at + samples);  // the part no device played stays silent
  const int32_t* mix = mix_.data() + begin_;
  int16_t* dest = out.data() + at;
  size_t i = 0;
  // A saturating pack is the clamp, eight samples at a time.
#if defined(__x86_64__)
  for (; i + 8 <= have; i += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packs_epi32(low, high));
  }
#elif defined(__wasm_simd128__)
  for (; i + 8 <= have; i += 8)
    wasm_v128_store(dest + i, wasm_i16x8_narrow_i32x4(wasm_v128_load(mix + i), wasm_v128_load(mix + i + 4)));
#endif
  for (; i < have; ++i) dest[i] = int16_t(std::clamp(mix[i], -32768, 32767));
  begin_ += have;
  if (begin_ == end_) begin_ = end_ = 0;
  taken_ = end_frame;
}

namespace {

#if !defined(__wasm_simd128__)
// The output frame at input position `pos`: from the frames around it at in[2 i] and
// in[2 i + 2] (stereo pairs), weighed by the position's fraction.
// With kStore the frame is stored, else added to what is mixed there.
template <bool kStore>
inline void InterpolateAt(int32_t* mix, double pos, const int32_t* in) {
  const int i = int(pos);
  const double frac = pos - i;
  const int32_t* ab = in + 2 * i;
  const int32_t left = int32_t(ab[0] + (ab[2] - ab[0]) * frac),
                right = int32_t(ab[1] + (ab[3] - ab[1]) * frac);
  mix[0] = kStore ? left : mix[0] + left;
  mix[1] = kStore ? right : mix[1] + right;
}

// Output frames `from` to `n` of a run whose k-th position is `base + k * d`.
template <bool kStore>
void InterpolateRun(int32_t* mix, double base, double d, size_t from, size_t n, const int32_t* in) {
  for (size_t k = from; k < n; ++k) InterpolateAt<kStore>(mix + 2 * k, base + double(k) * d, in);
}
#endif

// Below this the runs of EvenRun are too short to pay for finding them.
constexpr double kFirstRunPosition = 2;

// The output frames, at most `most`, whose positions `pos`, `pos + step`, ... (each the sum
// of the one before and `step`, rounded) are `pos + k * d` exactly, and `d`. Within one
// binade [2^e, 2^(e+1)) every double is a multiple of the same unit, so adding the step
// rounds it to a multiple of that unit: the same `d` for every sum that stays in the binade
// (but for a step halfway between two multiples, whose rounding to even can alternate; the
// second sum checks that). `k * d` and `pos + k * d` are then exact, so the positions need
// not be added one after another.
inline size_t EvenRun(double pos, double step, size_t most, double& d) {
  if (!(pos >= kFirstRunPosition)) return 0;
  // The binade's end: the exponent one up, the mantissa cleared.
  constexpr uint64_t kExponent = 0x7FF0000000000000u, kOne = uint64_t(1) << 52;
  uint64_t bits;
  std::memcpy(&bits, &pos, sizeof bits);
  bits = (bits & kExponent) + kOne;
  double limit;
  std::memcpy(&limit, &bits, sizeof limit);
  d = (pos + step) - pos;
  const double next = pos + d;
  if (!(d > 0) || next >= limit || (next + step) - next != d) return 0;
  // Each position below the limit was rounded within the binade: the sum before it lay at
  // most half a unit above it.
  const double room = (limit - pos) / d;
  size_t m = room < double(most) ? size_t(room) : most;
  while (m > 0 && pos + double(m) * d >= limit) --m;
  return m;
}

#if defined(__x86_64__)
// Four frames at a time: one 16-byte load at a frame's first neighbour holds both of its
// neighbours (left and right of each), and two unpacks line the four frames up as the mix
// holds them. The scalar operations in their order (no fused multiply-add), so the same
// samples. Returns the frames done, a multiple of four.
template <bool kStore>
__attribute__((target("avx2"))) size_t InterpolateFours(int32_t* mix, double base, double d, size_t n,
                                                        const int32_t* in) {
  const __m256d ds = _mm256_set1_pd(d), bases = _mm256_set1_pd(base), four = _mm256_set1_pd(4);
  __m256d ks = _mm256_setr_pd(0, 1, 2, 3);
  size_t k = 0;
  for (; k + 4 <= n; k += 4, ks = _mm256_add_pd(ks, four)) {
    const __m256d pos = _mm256_add_pd(bases, _mm256_mul_pd(ks, ds));
    const __m128i i = _mm256_cvttpd_epi32(pos);
    const __m256d frac = _mm256_sub_pd(pos, _mm256_cvtepi32_pd(i));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
    __m128i q[4];  // left and right of the frame before, then of the frame after
    for (int f = 0; f < 4; ++f) q[f] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * at[f]));
    const __m128i a_low = _mm_unpacklo_epi64(q[0], q[1]), b_low = _mm_unpackhi_epi64(q[0], q[1]);
    const __m128i a_high = _mm_unpacklo_epi64(q[2], q[3]), b_high = _mm_unpackhi_epi64(q[2], q[3]);
    const __m256d frac_low = _mm256_permute4x64_pd(frac, 0x50);   // f0 f0 f1 f1
    const __m256d frac_high = _mm256_permute4x64_pd(frac, 0xFA);  // f2 f2 f3 f3
    const __m256d low = _mm256_add_pd(
        _mm256_cvtepi32_pd(a_low), _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(b_low, a_low)), frac_low));
    const __m256d high =
        _mm256_add_pd(_mm256_cvtepi32_pd(a_high),
                      _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(b_high, a_high)), frac_high));
    const __m256i sums = _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
    __m256i* out = reinterpret_cast<__m256i*>(mix + 2 * k);
    _mm256_storeu_si256(out, kStore ? sums : _mm256_add_epi32(_mm256_loadu_si256(out), sums));
  }
  return k;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#elif defined(__wasm_simd128__)
// The integer part of a double (below 2^31 in size) in the low 32 bits of its lane: truncated
// in doubles and offset by 1.5 * 2^52, since the engines' double-to-integer conversion is a
// long sequence.
inline v128_t TruncatedWords(v128_t x) {
  return wasm_f64x2_add(wasm_f64x2_trunc(x), wasm_f64x2_splat(0x1.8p52));
}

// One output frame from the record of the input frame before it (see Resample): the
// frame's samples plus the steps to the next frame times the fraction, as the scalar code.
inline v128_t InterpolateRecord(const double* record, v128_t frac) {
  const v128_t a = wasm_v128_load(record), d = wasm_v128_load(record + 2);
  return TruncatedWords(wasm_f64x2_add(a, wasm_f64x2_mul(d, frac)));
}

// Two frames at a time. Returns the frames done, a multiple of two.
template <bool kStore>
size_t InterpolatePairs(int32_t* mix, double base, double d, size_t n, const double* records) {
  const v128_t ds = wasm_f64x2_splat(d), bases = wasm_f64x2_splat(base), two = wasm_f64x2_splat(2);
  v128_t ks = wasm_f64x2_make(0, 1);
  size_t k = 0;
  for (; k + 2 <= n; k += 2, ks = wasm_f64x2_add(ks, two)) {
    const v128_t pos = wasm_f64x2_add(bases, wasm_f64x2_mul(ks, ds));
    const v128_t whole = wasm_f64x2_trunc(pos);
    const v128_t frac = wasm_f64x2_sub(pos, whole);
    const v128_t at = wasm_f64x2_add(whole, wasm_f64x2_splat(0x1.8p52));
    const v128_t first =
        InterpolateRecord(records + 4 * wasm_i32x4_extract_lane(at, 0), wasm_i64x2_shuffle(frac, frac, 0, 0));
    const v128_t second =
        InterpolateRecord(records + 4 * wasm_i32x4_extract_lane(at, 2), wasm_i64x2_shuffle(frac, frac, 1, 1));
    int32_t* out = mix + 2 * k;
    const v128_t frames = wasm_i32x4_shuffle(first, second, 0, 2, 4, 6);
    wasm_v128_store(out, kStore ? frames : wasm_i32x4_add(wasm_v128_load(out), frames));
  }
  return k;
}

// The scalar forms of the same, for the frames around the pairs.
template <bool kStore>
inline void InterpolateAt(int32_t* mix, double pos, const double* records) {
  const int i = int(pos);
  const double frac = pos - i;
  const double* r = records + 4 * i;
  const int32_t left = int32_t(r[0] + r[2] * frac), right = int32_t(r[1] + r[3] * frac);
  mix[0] = kStore ? left : mix[0] + left;
  mix[1] = kStore ? right : mix[1] + right;
}

template <bool kStore>
void InterpolateRun(int32_t* mix, double base, double d, size_t from, size_t n, const double* records) {
  for (size_t k = from; k < n; ++k) InterpolateAt<kStore>(mix + 2 * k, base + double(k) * d, records);
}
#endif

// Output frames `k` to `n` from input position `pos` on, run by run; leaves in `pos` the
// position of the frame after them, as adding the step frame by frame would give it.
template <bool kStore, class Framed>
void InterpolateFrames(int32_t* mix, size_t k, size_t n, double& pos, double step, const Framed* in) {
  while (k < n) {
    double d;
    const size_t m = EvenRun(pos, step, n - k, d);
    if (m == 0) {
      InterpolateAt<kStore>(mix + 2 * k, pos, in);
      pos += step;
      ++k;
      continue;
    }
    size_t done = 0;
#if defined(__x86_64__)
    if (HasAvx2()) done = InterpolateFours<kStore>(mix + 2 * k, pos, d, m, in);
#elif defined(__wasm_simd128__)
    done = InterpolatePairs<kStore>(mix + 2 * k, pos, d, m, in);
#endif
    InterpolateRun<kStore>(mix + 2 * k, pos, d, done, m, in);
    pos += double(m) * d;
    k += m;
  }
}

}  // namespace

// Linear interpolation between consecutive input frames, evaluated at each output frame.
// The input goes first into a stereo copy framed by the frame before it (the last one of
// the previous push) and a repeat of its own last frame, so that every output frame reads
// its two neighbours without a test of where it lies.
template <int kChannels>
void AudioOut::Stream::Resample(int32_t* mix, size_t mixed, int64_t first, int64_t last, double step,
                                const int16_t* samples, int frames) {
#if defined(__wasm_simd128__)
  // Frame j of the input framed by the last frame of the previous push (j = 0) and a
  // repeat of its own last one, as doubles: its left and right sample, then the steps to
  // frame j + 1 (exact in doubles: differences of 16-bit samples).
  if (framed_.size() < size_t(frames + 1) * 4) framed_.resize(size_t(frames + 1) * 4);  // grown only
  double* in = framed_.data();
  v128_t before = wasm_f64x2_make(last_[0], last_[1]);
  auto put = [&](int j, v128_t frame) {
    wasm_v128_store(in + 4 * j, before);
    wasm_v128_store(in + 4 * j + 2, wasm_f64x2_sub(frame, before));
    before = frame;
  };
  int i = 0;
  for (; i + 4 <= frames; i += 4) {
    if constexpr (kChannels == 2) {
      const v128_t pairs = wasm_v128_load(samples + 2 * i);
      const v128_t low = wasm_i32x4_extend_low_i16x8(pairs), high = wasm_i32x4_extend_high_i16x8(pairs);
      put(i, wasm_f64x2_convert_low_i32x4(low));
      put(i + 1, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(low, low, 2, 3, 2, 3)));
      put(i + 2, wasm_f64x2_convert_low_i32x4(high));
      put(i + 3, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(high, high, 2, 3, 2, 3)));
    } else {
      const v128_t words = wasm_i32x4_load16x4(samples + i);
      put(i, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(words, words, 0, 0, 0, 0)));
      put(i + 1, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(words, words, 1, 1, 1, 1)));
      put(i + 2, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(words, words, 2, 2, 2, 2)));
      put(i + 3, wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(words, words, 3, 3, 3, 3)));
    }
  }
  for (; i < frames; ++i)
    put(i, wasm_f64x2_make(samples[size_t(i) * kChannels], samples[size_t(i) * kChannels + (kChannels - 1)]));
  wasm_v128_store(in + 4 * frames, before);
  wasm_v128_store(in + 4 * frames + 2, wasm_f64x2_splat(0));
#else
  // Grown only: every sample is written before it is read.
  if (framed_.size() < size_t(frames + 2) * 2) framed_.resize(size_t(frames + 2) * 2);
  int32_t* in = framed_.data();
  in[0] = last_[0];
  in[1] = last_[1];
  for (int i = 0; i < frames; ++i) {
    in[2 * (i + 1)] = samples[size_t(i) * kChannels];
    in[2 * (i + 1) + 1] = samples[size_t(i) * kChannels + (kChannels - 1)];
  }
  in[2 * (frames + 1)] = in[2 * frames];
  in[2 * (frames + 1) + 1] = in[2 * frames + 1];
#endif
  const size_t n = size_t(last - first);
  double pos = (double(first) - next_out_) * step;  // input position, 0..frames
  // Added to the frames other sound is mixed in already, stored into the rest.
  InterpolateFrames<false>(mix, 0, std::min(mixed, n), pos, step, in);
  InterpolateFrames<true>(mix, std::min(mixed, n), n, pos, step, in);
}

// At the output's own rate, with the stream on whole output frames, every output frame lies
// exactly on an input frame: the interpolation gives the frame before it, unchanged.
template <int kChannels>
void AudioOut::Stream::PassThrough(int32_t* mix, size_t mixed, int64_t first, int64_t last,
                                   const int16_t* samples) const {
  const int64_t origin = int64_t(next_out_);
  auto put = [&](size_t k, int32_t left, int32_t right) {
    mix[2 * k] = k < mixed ? mix[2 * k] + left : left;
    mix[2 * k + 1] = k < mixed ? mix[2 * k + 1] + right : right;
  };
  size_t k = 0;
  int64_t o = first;
  for (; o < last && o - origin == 0; ++o, ++k) put(k, last_[0], last_[1]);
  const int16_t* in = samples + size_t(o - origin - 1) * kChannels;
  for (size_t j = 0, n = size_t(last - first); k < n; ++k, ++j)
    put(k, in[j * kChannels], in[j * kChannels + (kChannels - 1)]);
}

void AudioOut::Stream::Push(Nanoseconds start, double rate, int channels, const int16_t* samples,
                            int frames) {
  if (frames <= 0 || rate <= 0) return;
  double start_out = double(FrameAt(start));
  double ratio = kRate / rate;  // output frames per input frame
  // Continue the stream unless the device has been silent or jumped (more than 2 ms off).
  if (next_out_ < 0 || std::fabs(next_out_ - start_out) > kRate * 0.002) {
    next_out_ = start_out;
    last_[0] = last_[1] = 0;
  } else if (start_out > next_out_) {
    // A device that restarts each block by hand (a DSP 1 in single-cycle mode) leaves tiny
    // real gaps; follow its stamps so they never add up.
    next_out_ = start_out;
  }
  // Output frames already handed out are too late to be heard.
  int64_t first = std::max<int64_t>(int64_t(std::ceil(next_out_)), out_.taken_);
  double end_out = next_out_ + frames * ratio;
  int64_t last = int64_t(std::ceil(end_out));
  if (last > first) {
    size_t mixed;
    int32_t* mix = out_.Reserve(first, last - first, mixed);
    const bool whole = ratio == 1.0 && next_out_ == std::floor(next_out_);
    if (whole && channels == 2) {
      PassThrough<2>(mix, mixed, first, last, samples);
    } else if (whole) {
      PassThrough<1>(mix, mixed, first, last, samples);
    } else if (channels == 2) {
      Resample<2>(mix, mixed, first, last, 1.0 / ratio, samples, frames);
    } else {
      Resample<1>(mix, mixed, first, last, 1.0 / ratio, samples, frames);
    }
  }
  const int16_t* tail = samples + size_t(frames - 1) * channels;
  last_[0] = tail[0];
  last_[1] = channels == 2 ? tail[1] : tail[0];
  next_out_ = end_out;
}

}  // namespace pc
