// The six conversions of a mixed block into the card's sample format.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "modplay/mixer.h"
#include "modplay/output_setup.h"
#include "pc/runtime.h"

Converter SelectedConverter;

namespace {

// The high byte with its sign bit inverted: the card's unsigned 8-bit sample.
inline uint8_t Unsigned8(uint16_t sum) { return uint8_t((sum >> 8) ^ 0x80); }

// A quarter of each side into the other; >> on a negative word rounds toward minus infinity.
inline uint16_t Blend(uint16_t own, uint16_t other) {
  return uint16_t(own - uint16_t(int16_t(own) >> 2) + uint16_t(int16_t(other) >> 2));
}

// The card takes its words low byte first, as this host stores them.
static_assert(std::endian::native == std::endian::little);

// Runs `convert(left, right, out)` over the block. Frames go through a small local buffer
// in groups of a fixed size: stores into the card's bytes may alias anything, which would
// otherwise make the compiler reload the block geometry every frame and never vectorise.
// Frames before `first` are done already.
template <int kBytesPerFrame, class Convert>
void ConvertBlock(Convert convert, int first = 0) {
  constexpr int kGroup = 32;
  const int16_t* mix = MixBuffer;
  uint8_t* out = rtl::Bytes(CurrentHalf);
  const int frames = FramesPerBlock;
  int f = first;
  for (; f + kGroup <= frames; f += kGroup) {
    uint8_t group[kGroup * kBytesPerFrame];
    for (int i = 0; i < kGroup; ++i)
      convert(uint16_t(mix[2 * (f + i)]), uint16_t(mix[2 * (f + i) + 1]), group + i * kBytesPerFrame);
    std::memcpy(out + f * kBytesPerFrame, group, sizeof group);
  }
  for (; f < frames; ++f) convert(uint16_t(mix[2 * f]), uint16_t(mix[2 * f + 1]), out + f * kBytesPerFrame);
}

inline void Put16(uint8_t* out, uint16_t word) { std::memcpy(out, &word, 2); }

#if defined(__x86_64__)
// The cross-feed conversions eight frames a step, Blend in each 16-bit lane (its other side
// from the neighbouring lane): the compilers make little of the group loops' swapped sides.
inline __m128i BlendLanes(__m128i mix) {
  const __m128i other = _mm_shufflehi_epi16(_mm_shufflelo_epi16(mix, 0xB1), 0xB1);
  return _mm_add_epi16(_mm_sub_epi16(mix, _mm_srai_epi16(mix, 2)), _mm_srai_epi16(other, 2));
}

// Returns the frames done.
template <bool kSixteen>
int CrossEights() {
  const int16_t* mix = MixBuffer;
  uint8_t* out = rtl::Bytes(CurrentHalf);
  const int frames = FramesPerBlock;
  int f = 0;
  for (; f + 8 <= frames; f += 8) {
    const __m128i low = BlendLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 2 * f)));
    const __m128i high = BlendLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 2 * f + 8)));
    if constexpr (kSixteen) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * f), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * f + 16), high);
    } else {  // each word's high byte, its sign bit inverted
      const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f),
                       _mm_xor_si128(bytes, _mm_set1_epi8(char(0x80))));
    }
  }
  return f;
}
#elif defined(__wasm_simd128__)
// The engines do not vectorise the group loops: the cross-feed conversions take eight frames
// a step here, Blend in each 16-bit lane (its other side from the neighbouring lane).
inline v128_t BlendLanes(v128_t mix) {
  const v128_t other = wasm_i16x8_shuffle(mix, mix, 1, 0, 3, 2, 5, 4, 7, 6);
  return wasm_i16x8_add(wasm_i16x8_sub(mix, wasm_i16x8_shr(mix, 2)), wasm_i16x8_shr(other, 2));
}

// Returns the frames done.
template <bool kSixteen>
int CrossEights() {
  const int16_t* mix = MixBuffer;
  uint8_t* out = rtl::Bytes(CurrentHalf);
  const int frames = FramesPerBlock;
  int f = 0;
  for (; f + 8 <= frames; f += 8) {
    const v128_t low = BlendLanes(wasm_v128_load(mix + 2 * f));
    const v128_t high = BlendLanes(wasm_v128_load(mix + 2 * f + 8));
    if constexpr (kSixteen) {
      wasm_v128_store(out + 4 * f, low);
      wasm_v128_store(out + 4 * f + 16, high);
    } else {  // each word's high byte, its sign bit inverted
      const v128_t bytes =
          wasm_i8x16_shuffle(low, high, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
      wasm_v128_store(out + 2 * f, wasm_v128_xor(bytes, wasm_i8x16_splat(int8_t(0x80))));
    }
  }
  return f;
}
#else
template <bool kSixteen>
int CrossEights() {
  return 0;
}
#endif

}  // namespace

void Convert8Mono() {
  ConvertBlock<1>([](uint16_t l, uint16_t r, uint8_t* out) { *out = Unsigned8(uint16_t(l + r)); });
}

void Convert8Stereo() {
  ConvertBlock<2>([](uint16_t l, uint16_t r, uint8_t* out) {
    out[0] = Unsigned8(l);
    out[1] = Unsigned8(r);
  });
}

void Convert8StereoCross() {
  ConvertBlock<2>(
      [](uint16_t l, uint16_t r, uint8_t* out) {
        out[0] = Unsigned8(Blend(l, r));
        out[1] = Unsigned8(Blend(r, l));
      },
      CrossEights<false>());
}

void Convert16Mono() {
  ConvertBlock<2>([](uint16_t l, uint16_t r, uint8_t* out) { Put16(out, uint16_t(l + r)); });
}

void Convert16Stereo() {
  ConvertBlock<4>([](uint16_t l, uint16_t r, uint8_t* out) {
    Put16(out, l);
    Put16(out + 2, r);
  });
}

void Convert16StereoCross() {
  ConvertBlock<4>(
      [](uint16_t l, uint16_t r, uint8_t* out) {
        Put16(out, Blend(l, r));
        Put16(out + 2, Blend(r, l));
      },
      CrossEights<true>());
}

void SelectConverter() {
  if (SixteenBitOutput == 0) {
    SelectedConverter = StereoOutput == 0 ? Convert8Mono
                        : CrossFeed == 0  ? Convert8Stereo
                                          : Convert8StereoCross;
  } else {
    SelectedConverter = StereoOutput == 0 ? Convert16Mono
                        : CrossFeed == 0  ? Convert16Stereo
                                          : Convert16StereoCross;
  }
}
