#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/captures.h"

namespace media {

// A 16-bit stereo PCM WAV file that is playable at every moment: the sound goes out in large
// blocks, and after each block (at least once a second) the header is rewritten to claim
// exactly what is on disk, so a run killed at any point leaves a file that plays to the cut.
class WavWriter : public host::SoundFile {
 public:
  ~WavWriter() override;
  bool Open(const std::string& path, int rate, std::string& error);
  // The WAV onto `fd`, open for writing (standard output, a FIFO), which it then owns;
  // `name` names it in messages.
  bool Adopt(int fd, const std::string& name, int rate, std::string& error);
  bool Write(const std::vector<int16_t>& interleaved, std::string& error) override;
  // Every sample written from now on is multiplied by it (and kept within 16 bits).
  void set_gain(double gain) { gain_ = gain; }
  bool Close(std::string& error) override;

 private:
  bool Flush(std::string& error);
  bool WriteHeader();
  bool KeepWholeFrames(std::string& error);
  bool Fail(const std::string& what, std::string& error);
  std::string path_;
  int fd_ = -1;
  bool seekable_ = true;
  int rate_ = 0;
  uint64_t bytes_on_disk_ = 0;
  std::vector<uint8_t> block_;
  int64_t last_flush_ns_ = 0;
  double gain_ = 1.0;
};

}  // namespace media
