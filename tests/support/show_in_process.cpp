/*
 * Runs a whole session in memory and keeps its output for tests to compare. RunInProcess builds
 * the options and environment and hands them to the host, which writes through MemoryCaptures into
 * the caller's WrittenFiles. ScriptedFrontEnd reduces each frame to a hash that stays pending
 * until the next Poll, where it joins the shown frames and at most one scripted key is pressed.
 */
#include "support/show_in_process.h"

#include <iostream>
#include <sstream>

#include "base/program_probe.h"
#include "host/session.h"

namespace test {

namespace {

class MemorySound : public host::SoundFile {
 public:
  // Opening a name again starts it empty. The reference stays good while other names are added,
  // since a std::map doesn't move its elements.
  explicit MemorySound(std::vector<int16_t>& samples) : samples_(samples) { samples_.clear(); }
  bool Write(const std::vector<int16_t>& frames, std::string&) override {
    samples_.insert(samples_.end(), frames.begin(), frames.end());
    return true;
  }
  bool Close(std::string&) override { return true; }

 private:
  std::vector<int16_t>& samples_;
};

class MemoryVideo : public host::VideoFile {
 public:
  // Frames are taken to be 200 rows high: a width of 320 makes AddFrame read 64000 pixels.
  MemoryVideo(WrittenFiles::Video& video, int width) : video_(video), pixels_(size_t(width) * 200) {
    video_ = {};
  }
  bool AddFrame(const uint32_t* rgb, int64_t frame_number, std::string&) override {
    video_.frames[frame_number] = HashPixels(rgb, pixels_);
    return true;
  }
  bool AddSound(const std::vector<int16_t>& frames, std::string&) override {
    video_.sound.insert(video_.sound.end(), frames.begin(), frames.end());
    return true;
  }
  bool Close(std::string&) override { return true; }

 private:
  WrittenFiles::Video& video_;
  size_t pixels_;
};

}  // namespace

uint64_t HashPixels(const uint32_t* rgb, size_t count) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Folds in a whole 32-bit pixel per step, not a byte, so compare these hashes only with each
  // other.
  for (size_t i = 0; i < count; ++i) h = (h ^ rgb[i]) * 1099511628211ull;
  return h;
}

bool MemoryCaptures::WritePicture(const std::string& path, const uint32_t* rgb, bool, std::string&) {
  files_.pictures[path].assign(rgb, rgb + 320 * 200);
  return true;
}

bool MemoryCaptures::WriteFrame(const std::string& path, const uint32_t* rgb, int width, int height,
                                std::string&, bool) {
  files_.pictures[path].assign(rgb, rgb + size_t(width) * size_t(height));
  return true;
}

std::unique_ptr<host::SoundFile> MemoryCaptures::OpenSound(const std::string& path, int, std::string&) {
  return std::make_unique<MemorySound>(files_.sounds[path]);
}

std::unique_ptr<host::VideoFile> MemoryCaptures::OpenVideo(const std::string& path, int64_t, int,
                                                           std::string&) {
  return std::make_unique<MemoryVideo>(files_.videos[path], 320);
}

std::unique_ptr<host::VideoFile> MemoryCaptures::OpenSizedVideo(const std::string& path, int width, int,
                                                                int64_t, int, std::string&) {
  return std::make_unique<MemoryVideo>(files_.videos[path], width);
}

std::string MemoryCaptures::NewCaptureName(const std::string& extension, std::string&) {
  // Counts from 1 in each run, as RunInProcess makes a new MemoryCaptures every time.
  return "capture-" + std::to_string(++next_name_) + "." + extension;
}

void ScriptedFrontEnd::Record(const uint32_t* rgb, size_t pixels) {
  // A frame still pending had no poll after it: it is counted here, then overwritten, and never
  // reaches shown_.
  if (pending_) ++between_retraces_;
  pending_ = Shown{now_, HashPixels(rgb, pixels), Place.Scene};
}

void ScriptedFrontEnd::Present(const uint32_t* rgb) { Record(rgb, 320 * 200); }

void ScriptedFrontEnd::PresentWide(const uint32_t* rgb, int width) { Record(rgb, size_t(width) * 200); }

// While paused the machine's time stands still: the keys after a pause come one a poll.
void ScriptedFrontEnd::WaitWhilePaused() { ++idle_polls_; }

void ScriptedFrontEnd::Poll(host::Input& input) {
  if (pending_) shown_.push_back(*pending_);
  pending_.reset();
  // Clearing the count means each further key in a pause needs another WaitWhilePaused first.
  bool paused = idle_polls_ > 0;
  idle_polls_ = 0;
  if (next_ >= keys_.size()) {
    if (paused) input.Do(host::Command::TogglePause);  // a script never leaves the show stuck
    return;
  }
  // One key a poll, as a hand presses them.
  if (paused || keys_[next_].at_ns <= now_) {
    // Keys go strictly in list order, so one that isn't due holds back those behind it. After a
    // pause at 20 s, a key with at_ns 0 goes at the next poll that follows a wait.
    const HostKey& key = keys_[next_++];
    if (key.tenth >= 0) input.JumpToTenth(key.tenth);
    else input.Do(key.command);
  }
}

int RunInProcess(const Edition& edition, const std::vector<std::string>& words, WrittenFiles& files,
                 host::FrontEnd* front_end, std::string* console) {
  std::vector<std::string> args = words;
  args.push_back("-card1");
  host::Options options = host::ParseOptions(args);
  MemoryCaptures captures(files);
  host::Environment env;
  env.program = "test";
  env.directory = ZEPHOR_DATA_DIR;
  // A fixed noon, 43200 s, keeps the real clock out of the comparison between runs.
  env.host_time_of_day = 12 * 3600;
  env.front_end = front_end;
  env.front_end_on_virtual_clock = true;
  env.captures = &captures;
  std::string screen;
  env.print_end_screen = [&screen](const std::string& text) { screen = text; };
  int code = host::RunSession(options, env, edition);
  // Filled whatever the exit code; empty if no end screen was printed.
  if (console) *console = screen;
  return code;
}

}  // namespace test
