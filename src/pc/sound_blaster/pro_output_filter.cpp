#include "pc/sound_blaster/pro_output_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace pc {

namespace {

// Where the numerator matches the analogue curve, as a share of the Nyquist frequency.
constexpr double kMatchedShare = 0.87;

double AnalogPower(double hz, double corner) { return 1 / (1 + std::pow(hz / corner, 4)); }

// |1 + a1 z^-1 + a2 z^-2|^2 at angle w.
double DenominatorPower(double a1, double a2, double w) {
  std::complex<double> z = std::polar(1.0, -w);
  return std::norm(1.0 + a1 * z + a2 * z * z);
}

}  // namespace

SbProOutputFilter::Coefficients SbProOutputFilter::Design(double rate) {
  // Below about 7 kHz of sample rate the corner would pass half the rate; the filter then
  // sits just under it.
  const double corner = std::min(kCornerHz, 0.45 * rate);
  const double w0 = 2 * std::numbers::pi * corner / rate;
  const double zeta = 1 / std::numbers::sqrt2;  // Butterworth: Q = 1/sqrt(2)
  Coefficients k;
  k.a1 = -2 * std::exp(-zeta * w0) * std::cos(std::sqrt(1 - zeta * zeta) * w0);
  k.a2 = std::exp(-2 * zeta * w0);
  // b0 + b1 = s makes the gain 1 at 0 Hz; |b0 + b1 z^-1|^2 = t at the matched frequency.
  const double s = std::sqrt(DenominatorPower(k.a1, k.a2, 0));
  const double w1 = kMatchedShare * std::numbers::pi;
  const double t = DenominatorPower(k.a1, k.a2, w1) * AnalogPower(w1 * rate / (2 * std::numbers::pi), corner);
  const double c = std::cos(w1);
  const double qa = 2 - 2 * c, qb = 2 * s * (c - 1), qc = s * s - t;
  k.b0 = (-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
  k.b1 = s - k.b0;
  return k;
}

// Direct form I: each output waits on the one before through one multiply and one add, the
// rest is computed beside it. The history lives in locals, the channels side by side.
inline int16_t SbProOutputFilter::Section::Step(const Coefficients& k, int16_t in) {
  const double x = in;
  const double y = (k.b0 * x + k.b1 * x1 - k.a2 * y2) - k.a1 * y1;
  x1 = x;
  y2 = y1;
  y1 = y;
  // Rounded half up: the clamped level plus an offset that keeps it positive, truncated.
  return int16_t(int(std::clamp(y, -32768.0, 32767.0) + 32768.5) - 32768);
}

#if defined(__x86_64__)
// Both channels in one pass, left and right in the two lanes of a register: Section::Step's
// operations in its order, so the same samples with half the instructions.
void SbProOutputFilter::StereoPass(int16_t* samples, int frames, const Coefficients& k, Section& left,
                                   Section& right) {
  const __m128d b0 = _mm_set1_pd(k.b0), b1 = _mm_set1_pd(k.b1), a1 = _mm_set1_pd(k.a1),
                a2 = _mm_set1_pd(k.a2);
  const __m128d low = _mm_set1_pd(-32768.0), high = _mm_set1_pd(32767.0), offset = _mm_set1_pd(32768.5);
  const __m128i bias = _mm_set1_epi32(32768);
  __m128d x1 = _mm_setr_pd(left.x1, right.x1), y1 = _mm_setr_pd(left.y1, right.y1);
  __m128d y2 = _mm_setr_pd(left.y2, right.y2);
  for (int f = 0; f < frames; ++f) {
    int32_t pair;
    std::memcpy(&pair, samples + 2 * f, sizeof pair);
    const __m128i in =
        _mm_srai_epi32(_mm_unpacklo_epi16(_mm_cvtsi32_si128(pair), _mm_cvtsi32_si128(pair)), 16);
    const __m128d x = _mm_cvtepi32_pd(in);
    const __m128d y =
        _mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1)), _mm_mul_pd(a2, y2)),
                   _mm_mul_pd(a1, y1));
    x1 = x;
    y2 = y1;
    y1 = y;
    // The clamp as std::clamp gives it for every level but NaN, which the filter never holds.
    const __m128d level = _mm_min_pd(_mm_max_pd(y, low), high);
    const __m128i out = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(level, offset)), bias);
    pair = _mm_cvtsi128_si32(_mm_packs_epi32(out, out));
    std::memcpy(samples + 2 * f, &pair, sizeof pair);
  }
  left = {_mm_cvtsd_f64(x1), _mm_cvtsd_f64(y1), _mm_cvtsd_f64(y2)};
  right = {_mm_cvtsd_f64(_mm_unpackhi_pd(x1, x1)), _mm_cvtsd_f64(_mm_unpackhi_pd(y1, y1)),
           _mm_cvtsd_f64(_mm_unpackhi_pd(y2, y2))};
}
#elif defined(__wasm_simd128__)
// Both channels in one pass, as the x86-64 build does it, in wasm's f64x2 lanes.
void SbProOutputFilter::StereoPass(int16_t* samples, int frames, const Coefficients& k, Section& left,
                                   Section& right) {
  const v128_t b0 = wasm_f64x2_splat(k.b0), b1 = wasm_f64x2_splat(k.b1), a1 = wasm_f64x2_splat(k.a1);
  const v128_t a2 = wasm_f64x2_splat(k.a2), low = wasm_f64x2_splat(-32768.0),
               high = wasm_f64x2_splat(32767.0);
  const v128_t offset = wasm_f64x2_splat(32768.5), bias = wasm_i32x4_splat(32768);
  v128_t x1 = wasm_f64x2_make(left.x1, right.x1), y1 = wasm_f64x2_make(left.y1, right.y1);
  v128_t y2 = wasm_f64x2_make(left.y2, right.y2);
  for (int f = 0; f < frames; ++f) {
    const v128_t x = wasm_f64x2_convert_low_i32x4(wasm_i32x4_load16x4(samples + 2 * f));
    const v128_t y = wasm_f64x2_sub(
        wasm_f64x2_sub(wasm_f64x2_add(wasm_f64x2_mul(b0, x), wasm_f64x2_mul(b1, x1)), wasm_f64x2_mul(a2, y2)),
        wasm_f64x2_mul(a1, y1));
    x1 = x;
    y2 = y1;
    y1 = y;
    const v128_t level = wasm_f64x2_pmin(wasm_f64x2_pmax(y, low), high);
    const v128_t out = wasm_i32x4_sub(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(level, offset)), bias);
    samples[2 * f] = int16_t(wasm_i32x4_extract_lane(out, 0));
    samples[2 * f + 1] = int16_t(wasm_i32x4_extract_lane(out, 1));
  }
  left = {wasm_f64x2_extract_lane(x1, 0), wasm_f64x2_extract_lane(y1, 0), wasm_f64x2_extract_lane(y2, 0)};
  right = {wasm_f64x2_extract_lane(x1, 1), wasm_f64x2_extract_lane(y1, 1), wasm_f64x2_extract_lane(y2, 1)};
}
#endif

void SbProOutputFilter::Apply(int16_t* samples, int frames, int channels, double rate) {
  if (rate != rate_ || channels != channels_) {
    rate_ = rate;
    channels_ = channels;
    k_ = Design(rate);
    history_[0] = history_[1] = Section{};
  }
  const Coefficients k = k_;
  Section left = history_[0], right = history_[1];
#if defined(__x86_64__) || defined(__wasm_simd128__)
  if (channels == 2) {
    StereoPass(samples, frames, k, left, right);
    history_[0] = left;
    history_[1] = right;
    return;
  }
#endif
  if (channels == 2) {
    for (int f = 0; f < frames; ++f) {
      samples[2 * f] = left.Step(k, samples[2 * f]);
      samples[2 * f + 1] = right.Step(k, samples[2 * f + 1]);
    }
  } else {
    for (int f = 0; f < frames; ++f) samples[f] = left.Step(k, samples[f]);
  }
  history_[0] = left;
  history_[1] = right;
}

}  // namespace pc
