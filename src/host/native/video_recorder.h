#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/captures.h"
#include "host/native/video_settings.h"

namespace host {

// Writes the show to a video file with FFmpeg's libraries: every retrace at the VGA's own
// rate (or the picture shown at each frame of another rate), shown 4:3 and scaled by area,
// the colours' matrix and range tagged, the same bytes for the same show; and the machine's
// sound. The kind follows the file name's extension:
//   .mp4   H.264 + AAC, fragmented, so a recording cut short plays up to the cut
//   .mkv   lossless: the frames exactly (FFV1, RGB), each pixel marked 5:6, FLAC sound
//   .webm  VP9 + Opus
// The recorder lives in a library of its own, opened only when a recording is asked for:
// FFmpeg's libraries cost a start-up that every other run would pay.
class VideoRecorder : public VideoFile {
 public:
  static constexpr int kVgaWidth = 320, kVgaHeight = 200;

  VideoRecorder();
  ~VideoRecorder() override;
  // frame_ns: the display's frame period; audio_rate: the sound output's rate (stereo);
  // width x height: the frames' size in VGA pixels (320 x 200, or views made of several).
  bool Open(const std::string& path, int64_t frame_ns, int audio_rate, int width, int height,
            std::string& error, const VideoSettings& settings = {});
  // One displayed frame (0xRRGGBB, width x height) with its number since the start.
  bool AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) override;
  bool AddSound(const std::vector<int16_t>& interleaved, std::string& error) override;
  bool Close(std::string& error) override;
  bool is_open() const;
  // What the user should know of a recording that runs, such as fewer encoding threads than
  // asked for; empty when nothing.
  const std::string& notice() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace host

// The entry the host looks up after opening the recorder's library: frames of width x height.
extern "C" host::VideoFile* ZephorOpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                            int width, int height, const host::VideoSettings& settings,
                                            std::string& error);
