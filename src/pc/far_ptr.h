#pragma once
#include <cstdint>

namespace pc {

// A real-mode address: segment and offset. The physical address is segment * 16 + offset.
struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;

  constexpr uint32_t Linear() const { return (uint32_t(segment) << 4) + offset; }
  constexpr bool IsNull() const { return segment == 0 && offset == 0; }
  constexpr bool operator==(const FarPtr&) const = default;

  // The normalised pointer for a physical address (offset 0..15), as DOS hands out heap blocks.
  static constexpr FarPtr FromLinear(uint32_t linear) {
    return FarPtr{uint16_t(linear >> 4), uint16_t(linear & 15)};
  }
};

}  // namespace pc
