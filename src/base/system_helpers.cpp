/*
 * Looks up command-line options without regard to case, and gives a BIOS wait and a fill and copy
 * counted in 16-bit words. FindOption cuts and capitalises both the wanted name and each word
 * before it compares them.
 */
#include "base/system_helpers.h"

#include <cstring>

#include "pc/api.h"

const std::string OptionNotFound = "\x01";

namespace {
// Strings of the program hold at most 255 characters.
std::string Cut(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}
}  // namespace

std::string UpperCaseString(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string FindOption(const std::string& name, uint8_t with_value) {
  std::string wanted = UpperCaseString(Cut(name));
  int count = dos::ParamCount();
  for (int i = 1; i <= count; ++i) {
    std::string word = UpperCaseString(Cut(dos::ParamStr(i)));
    if (word.empty() || (word[0] != '-' && word[0] != '/')) continue;
    word.erase(0, 1);
    if (word == wanted) {
      if (!with_value) return word;
      continue;  // the option is there, but without the value asked for
    }
    // With the name "card", the word "-card1" has become "CARD1" here and returns "1".
    if (with_value && word.compare(0, wanted.size(), wanted) == 0) return word.substr(wanted.size());
  }
  return OptionNotFound;
}

void DelayMs(uint16_t ms) {
  // The longest wait, 65,535,000 microseconds, fits 32 bits; zero makes no BIOS call.
  uint32_t us = uint32_t(ms) * 1000;
  if (us) bios::Wait(us);
}

void FillWords(void* dest, uint16_t count, uint16_t value) {
  auto* d = static_cast<uint8_t*>(dest);
  uint8_t low = uint8_t(value), high = uint8_t(value >> 8);
  if (low == high) {
    std::memset(d, low, size_t(count) * 2);
    return;
  }
  // Unequal bytes go in low byte first: 0x1234 is stored as 34 12.
  for (uint16_t i = 0; i < count; ++i) {
    d[2 * i] = low;
    d[2 * i + 1] = high;
  }
}

// The two ranges must not overlap, as memcpy requires.
void CopyWords(const void* src, void* dest, uint16_t count) { std::memcpy(dest, src, size_t(count) * 2); }
