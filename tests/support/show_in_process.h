#pragma once
// Whole runs of an edition inside the test's process, through the host's core: files kept in
// memory, and a front end that is handed every frame on the virtual clock and presses the
// host's keys at scripted moments. Runs that seek or start late are checked against a whole
// run frame by frame and sample by sample.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/captures.h"
#include "host/front_end.h"
#include "host/options.h"

struct Edition;

namespace test {

// What a run wrote, by file name.
struct WrittenFiles {
  std::map<std::string, std::vector<uint32_t>> pictures;  // the last write of each name
  std::map<std::string, std::vector<int16_t>> sounds;
  struct Video {
    std::map<int64_t, uint64_t> frames;  // the hash of each frame's pixels, by frame number
    std::vector<int16_t> sound;
  };
  std::map<std::string, Video> videos;
};

class MemoryCaptures : public host::Captures {
 public:
  explicit MemoryCaptures(WrittenFiles& files) : files_(files) {}
  bool WritePicture(const std::string& path, const uint32_t* rgb, bool four_by_three,
                    std::string& error) override;
  // Kept as the machine drew it, whatever stretch the file would have.
  bool WriteFrame(const std::string& path, const uint32_t* rgb, int width, int height, std::string& error,
                  bool four_by_three) override;
  std::unique_ptr<host::SoundFile> OpenSound(const std::string& path, int rate, std::string& error) override;
  std::unique_ptr<host::VideoFile> OpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                             std::string& error) override;
  std::unique_ptr<host::VideoFile> OpenSizedVideo(const std::string& path, int width, int height,
                                                  int64_t frame_ns, int audio_rate,
                                                  std::string& error) override;
  std::string NewCaptureName(const std::string& extension, std::string& error) override;

 private:
  WrittenFiles& files_;
  int next_name_ = 0;
};

// A host key pressed at a moment of machine time: at the first retrace at or after `at_ns`
// (while paused, at the next poll).
struct HostKey {
  int64_t at_ns;
  host::Command command;
  int tenth = -1;  // >= 0: the digit key of that tenth instead of the command
};

// The front end's view of one retrace: when it was, what it showed and where the program
// said the show was.
struct Shown {
  int64_t machine_ns;
  uint64_t hash;  // of the frame's pixels
  uint8_t scene;
};

class ScriptedFrontEnd : public host::FrontEnd {
 public:
  explicit ScriptedFrontEnd(std::vector<HostKey> keys) : keys_(std::move(keys)) {}
  bool Open(std::string&) override { return true; }
  void Present(const uint32_t* rgb) override;
  bool ShowsWideFrames() const override { return true; }
  void PresentWide(const uint32_t* rgb, int width) override;
  void At(const host::Moment& moment) override { now_ = moment.machine_ns; }
  void PlaySound(const std::vector<int16_t>& frames) override {
    if (!frames.empty()) heard_.push_back({now_, frames});
  }
  void Poll(host::Input& input) override;
  void SetPaused(bool) override {}
  void WaitWhilePaused() override;
  void Close() override {}
  void ShowTimeline(const host::Timeline& timeline) override { timelines_.push_back(timeline); }

  const std::vector<Shown>& shown() const { return shown_; }
  const std::vector<host::Timeline>& timelines() const { return timelines_; }
  // The sound played, as it was handed over: the moment of the retrace it came with.
  struct Heard {
    int64_t machine_ns;
    std::vector<int16_t> samples;
  };
  const std::vector<Heard>& heard() const { return heard_; }
  // Frames handed over between retraces (the notice of a long seek).
  int between_retraces() const { return between_retraces_; }

 private:
  std::vector<HostKey> keys_;
  std::vector<host::Timeline> timelines_;
  std::vector<Heard> heard_;
  size_t next_ = 0;
  int64_t now_ = 0;
  int idle_polls_ = 0;
  // A retrace's frame counts once the poll that follows it comes; one handed over without a
  // poll after it was shown between retraces.
  std::optional<Shown> pending_;
  int between_retraces_ = 0;
  std::vector<Shown> shown_;
  void Record(const uint32_t* rgb, size_t pixels);
};

uint64_t HashPixels(const uint32_t* rgb, size_t count);

// Runs the edition with these host options (split as a command line) and -card1, headless
// unless a front end is given; returns the exit code.
int RunInProcess(const Edition& edition, const std::vector<std::string>& words, WrittenFiles& files,
                 host::FrontEnd* front_end = nullptr, std::string* console = nullptr);

}  // namespace test
