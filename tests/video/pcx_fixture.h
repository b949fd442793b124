#pragma once
// Small PCX files built in the test, to be written to a test::ScratchDir that serves as the
// machine's current directory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace test {

// Run-length encodes one line: runs of up to 63 equal bytes; a byte 0xC0..0xFF always as a run.
inline std::vector<uint8_t> EncodePcxLine(const std::vector<uint8_t>& line) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
    if (n > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | n));
    out.push_back(line[i]);
    i += n;
  }
  return out;
}

struct PcxFile {
  uint8_t version = 5;
  int16_t xmin = 0, ymin = 0, xmax = 319, ymax = 199;
  uint8_t planes = 1;
  uint16_t bytes_per_line = 320;
  std::vector<uint8_t> data;  // encoded pixel data
  uint8_t marker = 12;
  std::array<uint8_t, 768> palette{};

  void AddLine(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> e = EncodePcxLine(pixels);
    data.insert(data.end(), e.begin(), e.end());
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(128 + data.size() + 1 + palette.size(), 0);
    auto word = [&](int at, uint16_t v) {
      b[size_t(at)] = uint8_t(v);
      b[size_t(at) + 1] = uint8_t(v >> 8);
    };
    b[0] = 10;
    b[1] = version;
    b[2] = 1;
    b[3] = 8;
    word(4, uint16_t(xmin));
    word(6, uint16_t(ymin));
    word(8, uint16_t(xmax));
    word(10, uint16_t(ymax));
    b[65] = planes;
    word(66, bytes_per_line);
    std::copy(data.begin(), data.end(), b.begin() + 128);
    b[128 + data.size()] = marker;
    std::copy(palette.begin(), palette.end(), b.end() - 768);
    return b;
  }
};

}  // namespace test
