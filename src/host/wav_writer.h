#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// A 16-bit stereo PCM WAV file, its sizes written when it is closed.
class WavWriter {
 public:
  bool Open(const std::string& path, int rate);
  void Write(const std::vector<int16_t>& interleaved);
  bool Close();
  ~WavWriter() { Close(); }

 private:
  std::FILE* file_ = nullptr;
  uint32_t bytes_ = 0;
  int rate_ = 0;
};

}  // namespace host
