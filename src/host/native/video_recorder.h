#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/captures.h"

namespace host {

// Writes the show to a video file with FFmpeg's libraries: the VGA's frames at its own rate,
// shown 4:3, and the machine's sound. The kind follows the file name's extension:
//   .mp4   H.264 + AAC, fragmented, so a recording cut short plays up to the cut
//   .mkv   lossless: the 320 x 200 frames exactly (FFV1, RGB) marked 4:3, FLAC sound
//   .webm  VP9 + Opus
// The recorder lives in a library of its own, opened only when a recording is asked for:
// FFmpeg's libraries cost a start-up that every other run would pay.
class VideoRecorder : public VideoFile {
 public:
  VideoRecorder();
  ~VideoRecorder() override;
  // frame_ns: the display's frame period; audio_rate: the sound output's rate (stereo).
  bool Open(const std::string& path, int64_t frame_ns, int audio_rate, std::string& error);
  // One displayed 320 x 200 frame (0xRRGGBB) with its number since the start.
  bool AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) override;
  bool AddSound(const std::vector<int16_t>& interleaved, std::string& error) override;
  bool Close(std::string& error) override;
  bool is_open() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace host

// The entry the host looks up after opening the recorder's library.
extern "C" host::VideoFile* ZephorOpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                            std::string& error);
