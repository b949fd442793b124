#pragma once
// The driver file "GUS.MSE": an identification, the card's parameters, a checksum.
//
//   0  19  identification "ZEPHOR-MSE GUS 1.0" and 0x1A (stops TYPE at the DOS prompt)
//  19   1  format version (1)
//  20   1  card type (1 = Gravis UltraSound)
//  21   1  reserved, 0
//  22   2  first base port of the search, little-endian
//  24   2  last base port of the search
//  26   2  step between base ports
//  28   2  interrupt lines the card can raise, bit n = IRQ n
//  30   1  DMA channels the card can use, bit n = channel n
//  31   1  most voices the card plays
//  32   1  fewest voices (the card's rate falls as voices are added)
//  33   1  reserved, 0
//  34   2  conventional memory the resident driver needs, in bytes
//  36   2  sum of bytes 0..35, modulo 65536
#include <array>
#include <cstdint>
#include <cstring>

struct MseDriver {
  static constexpr char kId[] = "ZEPHOR-MSE GUS 1.0\x1a";
  static constexpr size_t kIdSize = sizeof kId - 1;
  static constexpr size_t kFileSize = 38;
  static constexpr uint8_t kVersion = 1;
  static constexpr uint8_t kGravisUltraSound = 1;

  uint16_t probe_first = 0x210;
  uint16_t probe_last = 0x260;
  uint16_t probe_step = 0x10;
  uint16_t irq_mask = 1 << 2 | 1 << 3 | 1 << 5 | 1 << 7 | 1 << 11 | 1 << 12 | 1 << 15;
  uint8_t dma_mask = 1 << 1 | 1 << 3 | 1 << 5 | 1 << 6 | 1 << 7;
  uint8_t max_voices = 32;
  uint8_t min_voices = 14;
  uint16_t resident_bytes = 6144;

  using Bytes = std::array<uint8_t, kFileSize>;

  static uint16_t Checksum(const uint8_t* bytes) {
    uint16_t sum = 0;
    for (size_t i = 0; i < kFileSize - 2; ++i) sum = uint16_t(sum + bytes[i]);
    return sum;
  }

  Bytes Encode() const {
    Bytes b{};
    std::memcpy(b.data(), kId, kIdSize);
    b[19] = kVersion;
    b[20] = kGravisUltraSound;
    auto put16 = [&b](size_t at, uint16_t v) {
      b[at] = uint8_t(v);
      b[at + 1] = uint8_t(v >> 8);
    };
    put16(22, probe_first);
    put16(24, probe_last);
    put16(26, probe_step);
    put16(28, irq_mask);
    b[30] = dma_mask;
    b[31] = max_voices;
    b[32] = min_voices;
    put16(34, resident_bytes);
    put16(36, Checksum(b.data()));
    return b;
  }

  enum class Problem { None, BadId, Damaged };
  // Reads a whole file's bytes; the identification is judged before the checksum.
  static Problem Decode(const Bytes& b, MseDriver& out) {
    if (std::memcmp(b.data(), kId, kIdSize) != 0 || b[19] != kVersion || b[20] != kGravisUltraSound)
      return Problem::BadId;
    auto get16 = [&b](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    if (get16(36) != Checksum(b.data())) return Problem::Damaged;
    out.probe_first = get16(22);
    out.probe_last = get16(24);
    out.probe_step = get16(26);
    out.irq_mask = get16(28);
    out.dma_mask = b[30];
    out.max_voices = b[31];
    out.min_voices = b[32];
    out.resident_bytes = get16(34);
    return Problem::None;
  }
};
