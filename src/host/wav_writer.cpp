/*
 * Streams 16-bit stereo samples to a WAV file whose length is unknown until the end. Open writes a
 * header with a data size of zero, Write appends samples and counts their bytes, and Close goes
 * back to write the header again with the real count.
 */
#include "host/wav_writer.h"

#include <bit>

namespace host {

namespace {
void Put32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void Put16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void Header(std::FILE* f, int rate, uint32_t bytes) {
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own 8 bytes: 44 header bytes less 8 is 36.
  Put32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  Put32(f, 16);
  Put16(f, 1);
  Put16(f, 2);
  Put32(f, uint32_t(rate));
  Put32(f, uint32_t(rate) * 4);
  Put16(f, 4);
  Put16(f, 16);
  std::fwrite("data", 1, 4, f);
  Put32(f, bytes);
}
}  // namespace

bool WavWriter::Open(const std::string& path, int rate) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  rate_ = rate;
  Header(file_, rate_, 0);
  return true;
}

void WavWriter::Write(const std::vector<int16_t>& interleaved) {
  if (!file_ || interleaved.empty()) return;
  // WAV samples are little-endian, so only such hosts can write the buffer as it stands.
  if constexpr (std::endian::native == std::endian::little) {
    std::fwrite(interleaved.data(), 2, interleaved.size(), file_);
  } else {
    for (int16_t s : interleaved) Put16(file_, uint16_t(s));
  }
  bytes_ += uint32_t(interleaved.size() * 2);
}

bool WavWriter::Close() {
  if (!file_) return true;
  std::fseek(file_, 0, SEEK_SET);
  Header(file_, rate_, bytes_);
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

}  // namespace host
