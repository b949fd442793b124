#pragma once
// A minimal "8CHN" MOD: one pattern in which every channel starts a looped square wave on
// its first row, so that the module sounds from its first moment to its end.
#include <cstdint>
#include <cstring>
#include <string>

namespace test {

inline std::string TinyEightChannelMod() {
  constexpr int kChannels = 8, kRows = 64, kSampleBytes = 64;
  std::string mod(20 + 31 * 30 + 2 + 128 + 4, '\0');
  std::memcpy(mod.data(), "tiny", 4);
  char* sample = mod.data() + 20;  // sample 1
  std::memcpy(sample, "square", 6);
  sample[22] = 0, sample[23] = kSampleBytes / 2;  // length in words, big-endian
  sample[25] = 64;                                // volume
  sample[26] = 0, sample[27] = 0;                 // loop start
  sample[28] = 0, sample[29] = kSampleBytes / 2;  // loop length
  size_t at = 20 + 31 * 30;
  mod[at] = 1;  // song length
  mod[at + 1] = 0x7F;
  std::memcpy(mod.data() + at + 2 + 128, "8CHN", 4);
  std::string pattern(size_t(kRows) * kChannels * 4, '\0');
  for (int c = 0; c < kChannels; ++c) {
    const uint16_t period = uint16_t(428 >> (c % 2));  // C-2 and C-3
    char* cell = pattern.data() + c * 4;
    cell[0] = char(0x00 | period >> 8);  // sample high nibble 0
    cell[1] = char(period & 0xFF);
    cell[2] = char(0x10);  // sample 1, no effect
  }
  mod += pattern;
  for (int i = 0; i < kSampleBytes; ++i) mod += char(i < kSampleBytes / 2 ? 0x60 : -0x60);
  return mod;
}

}  // namespace test
