#pragma once
// A length-prefixed text of fixed capacity, as the run-time lays strings out in memory: it can
// live inside records held in conventional memory and is all zeros when empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <size_t Capacity>
struct ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255);
  uint8_t Length;
  char Chars[Capacity];

  // Keeps the first Capacity bytes, as an assignment to a shorter string type does.
  void Assign(std::string_view text) {
    Length = uint8_t(text.size() < Capacity ? text.size() : Capacity);
    std::memcpy(Chars, text.data(), Length);
  }
  std::string_view View() const { return {Chars, Length}; }
  std::string Str() const { return std::string(View()); }
  bool operator==(std::string_view text) const { return View() == text; }
};
