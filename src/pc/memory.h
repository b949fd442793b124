#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace pc {

// Conventional memory: the first megabyte of the physical address space, one byte array.
// A real-mode pointer can reach 64 KiB - 16 bytes past it (the A20 wrap is not modelled),
// so that much more is kept to stay in bounds.
class Memory {
 public:
  static constexpr uint32_t kSize = 1u << 20;
  static constexpr uint32_t kReach = kSize + 0x10000;
  static constexpr uint32_t kBiosData = 0x400;

  // calloc: the pages the program never touches are never made.
  Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kReach, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  uint8_t* At(uint32_t linear) {
    if (linear >= kReach) throw std::out_of_range("physical address outside the machine");
    return bytes_.get() + linear;
  }
  const uint8_t* At(uint32_t linear) const { return const_cast<Memory*>(this)->At(linear); }

  uint8_t Read8(uint32_t a) const { return *At(a); }
  uint16_t Read16(uint32_t a) const { return uint16_t(Read8(a) | Read8(a + 1) << 8); }
  uint32_t Read32(uint32_t a) const { return Read16(a) | uint32_t(Read16(a + 2)) << 16; }
  void Write8(uint32_t a, uint8_t v) { *At(a) = v; }
  void Write16(uint32_t a, uint16_t v) {
    Write8(a, uint8_t(v));
    Write8(a + 1, uint8_t(v >> 8));
  }
  void Write32(uint32_t a, uint32_t v) {
    Write16(a, uint16_t(v));
    Write16(a + 2, uint16_t(v >> 16));
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
};

}  // namespace pc
