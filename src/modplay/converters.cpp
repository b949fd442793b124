// The six conversions of a mixed block into the card's sample format.
#include <bit>
#include <cstdint>
#include <cstring>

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
template <int kBytesPerFrame, class Convert>
void ConvertBlock(Convert convert) {
  constexpr int kGroup = 32;
  const int16_t* mix = MixBuffer;
  uint8_t* out = rtl::Bytes(CurrentHalf);
  const int frames = FramesPerBlock;
  int f = 0;
  for (; f + kGroup <= frames; f += kGroup) {
    uint8_t group[kGroup * kBytesPerFrame];
    for (int i = 0; i < kGroup; ++i)
      convert(uint16_t(mix[2 * (f + i)]), uint16_t(mix[2 * (f + i) + 1]), group + i * kBytesPerFrame);
    std::memcpy(out + f * kBytesPerFrame, group, sizeof group);
  }
  for (; f < frames; ++f) convert(uint16_t(mix[2 * f]), uint16_t(mix[2 * f + 1]), out + f * kBytesPerFrame);
}

inline void Put16(uint8_t* out, uint16_t word) { std::memcpy(out, &word, 2); }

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
  ConvertBlock<2>([](uint16_t l, uint16_t r, uint8_t* out) {
    out[0] = Unsigned8(Blend(l, r));
    out[1] = Unsigned8(Blend(r, l));
  });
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
  ConvertBlock<4>([](uint16_t l, uint16_t r, uint8_t* out) {
    Put16(out, Blend(l, r));
    Put16(out + 2, Blend(r, l));
  });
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
