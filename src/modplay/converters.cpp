// The six conversions of a mixed block into the card's sample format.
#include <cstdint>

#include "modplay/mixer.h"
#include "modplay/output_setup.h"
#include "pc/runtime.h"

Converter SelectedConverter;

namespace {

// The high byte with its sign bit inverted: the card's unsigned 8-bit sample.
uint8_t Unsigned8(uint16_t sum) { return uint8_t((sum >> 8) ^ 0x80); }

uint16_t Left(int f) { return uint16_t(MixBuffer[2 * f]); }
uint16_t Right(int f) { return uint16_t(MixBuffer[2 * f + 1]); }

// A quarter of each side into the other; >> on a negative word rounds toward minus infinity.
uint16_t Blend(uint16_t own, uint16_t other) {
  return uint16_t(own - uint16_t(int16_t(own) >> 2) + uint16_t(int16_t(other) >> 2));
}

void Put16(uint8_t*& out, uint16_t word) {
  *out++ = uint8_t(word);
  *out++ = uint8_t(word >> 8);
}

}  // namespace

void Convert8Mono() {
  uint8_t* out = rtl::Bytes(CurrentHalf);
  for (int f = 0; f < FramesPerBlock; ++f) *out++ = Unsigned8(uint16_t(Left(f) + Right(f)));
}

void Convert8Stereo() {
  uint8_t* out = rtl::Bytes(CurrentHalf);
  for (int f = 0; f < FramesPerBlock; ++f) {
    *out++ = Unsigned8(Left(f));
    *out++ = Unsigned8(Right(f));
  }
}

void Convert8StereoCross() {
  uint8_t* out = rtl::Bytes(CurrentHalf);
  for (int f = 0; f < FramesPerBlock; ++f) {
    *out++ = Unsigned8(Blend(Left(f), Right(f)));
    *out++ = Unsigned8(Blend(Right(f), Left(f)));
  }
}

void Convert16Mono() {
  uint8_t* out = rtl::Bytes(CurrentHalf);
  for (int f = 0; f < FramesPerBlock; ++f) Put16(out, uint16_t(Left(f) + Right(f)));
}

void Convert16Stereo() {
  uint8_t* out = rtl::Bytes(CurrentHalf);
  for (int f = 0; f < FramesPerBlock; ++f) {
    Put16(out, Left(f));
    Put16(out, Right(f));
  }
}

void Convert16StereoCross() {
  uint8_t* out = rtl::Bytes(CurrentHalf);
  for (int f = 0; f < FramesPerBlock; ++f) {
    Put16(out, Blend(Left(f), Right(f)));
    Put16(out, Blend(Right(f), Left(f)));
  }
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
