/*
 * Maps key names to set 1 scan codes and builds the bytes a keyboard sends when a key goes down or
 * up.
 */
#include "host/scan_codes.h"

#include <map>

namespace host {

std::vector<uint8_t> ScanCode::Make() const {
  if (extended) return {0xE0, code};
  return {code};
}

std::vector<uint8_t> ScanCode::Break() const {
  // Only the code gets bit 7, not the prefix: up, 0x48, breaks as 0xE0 0xC8.
  if (extended) return {0xE0, uint8_t(code | 0x80)};
  return {uint8_t(code | 0x80)};
}

std::optional<ScanCode> ScanCodeByName(const std::string& name) {
  // Built once, at the first lookup.
  static const std::map<std::string, ScanCode> named = [] {
    std::map<std::string, ScanCode> m = {
        {"esc", {false, 0x01}},    {"enter", {false, 0x1C}},     {"space", {false, 0x39}},
        {"tab", {false, 0x0F}},    {"backspace", {false, 0x0E}}, {"up", {true, 0x48}},
        {"down", {true, 0x50}},    {"left", {true, 0x4B}},       {"right", {true, 0x4D}},
        {"lshift", {false, 0x2A}}, {"lctrl", {false, 0x1D}},     {"lalt", {false, 0x38}}};
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const uint8_t starts[] = {0x10, 0x1E, 0x2C};
    // Codes run on along each letter row: "d", third in its row, is 0x1E + 2 = 0x20.
    for (int r = 0; r < 3; ++r)
      for (int i = 0; rows[r][i]; ++i) m[std::string(1, rows[r][i])] = {false, uint8_t(starts[r] + i)};
    // "1" is 0x02 and "9" is 0x0A; "0" comes after 9, as on the keyboard.
    for (int d = 1; d <= 9; ++d) m[std::to_string(d)] = {false, uint8_t(0x01 + d)};
    m["0"] = {false, 0x0B};
    for (int f = 1; f <= 10; ++f) m["f" + std::to_string(f)] = {false, uint8_t(0x3A + f)};
    // F11 and F12 do not follow on from F10, which is 0x44.
    m["f11"] = {false, 0x57};
    m["f12"] = {false, 0x58};
    return m;
  }();
  auto it = named.find(name);
  if (it == named.end()) return std::nullopt;
  return it->second;
}

}  // namespace host
