#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A key as scan code set 1 sends it: make bytes; break = the same with bit 7 set.
struct ScanCode {
  bool extended = false;  // grey keys are sent after 0xE0
  uint8_t code = 0;
  std::vector<uint8_t> Make() const;
  std::vector<uint8_t> Break() const;
};

std::optional<ScanCode> ScanCodeByName(const std::string& name);

}  // namespace host
