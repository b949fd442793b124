#pragma once
// The files a run may write, as the core asks for them. The formats' libraries (libpng,
// FFmpeg) and the file system live behind this interface, in the front end's host.
//
// Every call that writes reports failure with `error` naming the file and the reason; the
// core tells the user at once and ends the run with a non-zero code.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// A sound capture: interleaved stereo 16-bit frames.
class SoundFile {
 public:
  virtual ~SoundFile() = default;
  virtual bool Write(const std::vector<int16_t>& frames, std::string& error) = 0;
  virtual bool Close(std::string& error) = 0;
};

// A video capture: 320 x 200 frames 0xRRGGBB (numbered from the capture's start) and sound.
class VideoFile {
 public:
  virtual ~VideoFile() = default;
  virtual bool AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) = 0;
  virtual bool AddSound(const std::vector<int16_t>& frames, std::string& error) = 0;
  virtual bool Close(std::string& error) = 0;
};

class Captures {
 public:
  virtual ~Captures() = default;
  // A 320 x 200 frame as a PNG: as the machine has it, or stretched to 4:3 for people.
  virtual bool WritePicture(const std::string& path, const uint32_t* rgb, bool four_by_three,
                            std::string& error) = 0;
  // A frame of any size as a PNG (the x-ray view's pair is 640 x 200): pixel for pixel, or
  // each pixel stretched as a 4:3 screen shows the 200 lines.
  virtual bool WriteFrame(const std::string& path, const uint32_t* rgb, int width, int height,
                          std::string& error, bool four_by_three = false) {
    if (width == 320 && height == 200) return WritePicture(path, rgb, four_by_three, error);
    error = "cannot write " + path + ": this host writes only 320 x 200 pictures";
    return false;
  }
  // A picture of the screen (the window as shown, square pixels) as a PNG.
  virtual bool WriteShown(const std::string& path, const uint32_t* rgb, int width, int height,
                          std::string& error) {
    error = "cannot write " + path + ": this host writes no window pictures";
    (void)rgb, (void)width, (void)height;
    return false;
  }
  // nullptr with `error` set when the file cannot be made (or its kind is not known).
  virtual std::unique_ptr<SoundFile> OpenSound(const std::string& path, int rate, std::string& error) = 0;
  virtual std::unique_ptr<VideoFile> OpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                               std::string& error) = 0;
  // A video of `width` x `height` frames (the x-ray view's pair is 640 x 200); the plain
  // recorder takes only the show's own size.
  virtual std::unique_ptr<VideoFile> OpenSizedVideo(const std::string& path, int width, int height,
                                                    int64_t frame_ns, int audio_rate, std::string& error) {
    if (width == 320 && height == 200) return OpenVideo(path, frame_ns, audio_rate, error);
    error = "cannot record " + path + ": this host's recorder takes only 320 x 200 frames";
    return nullptr;
  }
  // A fresh name for a capture the user asked for with a key ("png", "wav", "mp4"); empty
  // with `error` set when there is nowhere to put it.
  virtual std::string NewCaptureName(const std::string& extension, std::string& error) = 0;
};

}  // namespace host
