#pragma once
#include <set>
#include <string>
#include <vector>

#include "host/captures.h"
#include "host/native/video_settings.h"

namespace host {

// Captures as files on the host's disk: PNG with libpng, WAV, video with FFmpeg. What the user
// asks for with a key goes into a folder of captures, numbered. A sound capture of "-" is
// standard output; a FIFO is waited for with the end signals heard; a capture's file deleted
// during the run fails its end; a key's capture that fails before it holds anything is
// removed.
class FileCaptures : public Captures {
 public:
  // A name for a key's capture is never one of `reserved` (the files the options write).
  // `directory` is where they go (made when the first one is asked for).
  FileCaptures(std::string program, std::vector<std::string> reserved, std::string directory = "capture",
               VideoSettings video = {})
      : program_(std::move(program)),
        reserved_(std::move(reserved)),
        directory_(std::move(directory)),
        video_settings_(video) {}
  bool WritePicture(const std::string& path, const uint32_t* rgb, bool four_by_three,
                    std::string& error) override;
  bool WriteFrame(const std::string& path, const uint32_t* rgb, int width, int height, std::string& error,
                  bool four_by_three = false) override;
  bool WriteShown(const std::string& path, const uint32_t* rgb, int width, int height,
                  std::string& error) override;
  // What each picture names as its Software ("demo-sb 1.0").
  void set_software(std::string software) { software_ = std::move(software); }
  // What every sound capture's samples are multiplied by (a video's come with its settings).
  void set_sound_gain(double gain) { sound_gain_ = gain; }
  std::unique_ptr<SoundFile> OpenSound(const std::string& path, int rate, std::string& error) override;
  std::unique_ptr<VideoFile> OpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                       std::string& error) override;
  // The pair of the x-ray view (640 x 200) through the recorder's sized entry.
  std::unique_ptr<VideoFile> OpenSizedVideo(const std::string& path, int width, int height, int64_t frame_ns,
                                            int audio_rate, std::string& error) override;
  std::string NewCaptureName(const std::string& extension, std::string& error) override;

 private:
  // `ok`, having removed the picture at `path` when it failed and is a key's.
  bool Checked(const std::string& path, bool ok);

  std::string program_;
  std::vector<std::string> reserved_;
  std::string directory_;
  VideoSettings video_settings_;
  std::set<std::string> fresh_;
  std::string software_;
  double sound_gain_ = 1.0;  // the names given to keys' captures
};

}  // namespace host
