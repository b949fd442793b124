#include "host/native/file_captures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/front_end.h"
#include "host/native/capture_targets.h"
#include "host/native/end_signals.h"
#include "host/native/plugin_library.h"
#include "media/png_writer.h"
#include "media/wav_writer.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// 320 x 200 on a 4:3 screen: five columns and six lines per pixel give exactly 4:3 with every
// pixel the same shape.
constexpr int kColumnsPerPixel = 5, kLinesPerPixel = 6;
constexpr size_t kWavHeaderBytes = 44;
constexpr auto kFifoPoll = std::chrono::milliseconds(20);

// The file a capture made, by what it is: at its end it must still be there, or the run
// would report a capture nobody can find. Only regular files are watched.
class Placement {
 public:
  // Made just after the capture opened its file: a file already gone by then (removed in
  // the moment after its first write) is as lost as one removed later.
  explicit Placement(std::string path) : path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
      gone_ = errno == ENOENT;
      return;
    }
    watched_ = S_ISREG(st.st_mode);
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  bool StillThere(std::string& error) const {
    struct stat st;
    if (!gone_ &&
        (!watched_ || (::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)))
      return true;
    error = "the capture is lost: " + path_ + " was deleted during the run";
    return false;
  }

 private:
  std::string path_;
  bool watched_ = false, gone_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// A key's capture that failed before it held anything is not left as an empty file.
void DiscardIfEmpty(const std::string& path, uintmax_t header_bytes) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) <= header_bytes && !ec) fs::remove(path, ec);
}

class WatchedSound : public SoundFile {
 public:
  WatchedSound(std::unique_ptr<SoundFile> file, const std::string& path, bool fresh)
      : file_(std::move(file)), place_(path), path_(path), fresh_(fresh) {}
  bool Write(const std::vector<int16_t>& frames, std::string& error) override {
    return file_->Write(frames, error) || Failed();
  }
  bool Close(std::string& error) override {
    if (!file_->Close(error)) return Failed();
    return place_.StillThere(error);
  }

 private:
  bool Failed() {
    if (fresh_) DiscardIfEmpty(path_, kWavHeaderBytes);
    return false;
  }
  std::unique_ptr<SoundFile> file_;
  Placement place_;
  std::string path_;
  bool fresh_;
};

class WatchedVideo : public VideoFile {
 public:
  WatchedVideo(std::unique_ptr<VideoFile> file, const std::string& path)
      : file_(std::move(file)), place_(path) {}
  bool AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) override {
    return file_->AddFrame(rgb, frame_number, error);
  }
  bool AddSound(const std::vector<int16_t>& frames, std::string& error) override {
    return file_->AddSound(frames, error);
  }
  bool Close(std::string& error) override { return file_->Close(error) && place_.StillThere(error); }

 private:
  std::unique_ptr<VideoFile> file_;
  Placement place_;
};

// A FIFO's open would wait for a reader inside the kernel, where a signal cannot end it;
// here the wait is ours, with the end signals heard. Holds a writer's end once a reader is
// there, so that the capture's own open does not wait; -1 when `path` is no FIFO.
class FifoReader {
 public:
  // False with `error` set when the run was ended before a reader came.
  bool Wait(const std::string& path, const std::string& program, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return true;
    bool told = false;
    for (;;) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ >= 0 || errno != ENXIO) return true;  // any other failure is the capture's open's to tell
      if (EndSignalled()) {
        error = "cannot write " + path + ": the run was ended before anyone read the FIFO";
        return false;
      }
      if (!told) std::fprintf(stderr, "%s: waiting for a reader of %s\n", program.c_str(), path.c_str());
      told = true;
      std::this_thread::sleep_for(kFifoPoll);
    }
  }
  ~FifoReader() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

}  // namespace

bool FileCaptures::WritePicture(const std::string& path, const uint32_t* rgb, bool four_by_three,
                                std::string& error) {
  return WriteFrame(path, rgb, FrontEnd::kWidth, FrontEnd::kHeight, error, four_by_three);
}

bool FileCaptures::WriteFrame(const std::string& path, const uint32_t* rgb, int w, int h, std::string& error,
                              bool four_by_three) {
  // The VGA's pixels are 5:6 on a 4:3 screen: a picture says so, or is stretched to square
  // pixels, five columns and six lines to each.
  media::PngNotes notes{5, 6, software_};
  if (!four_by_three) return Checked(path, media::WritePng(path, rgb, w, h, error, notes));
  std::vector<uint32_t> big(size_t(w) * kColumnsPerPixel * size_t(h) * kLinesPerPixel);
  uint32_t* out = big.data();
  for (int y = 0; y < h; ++y) {
    uint32_t* line = out;
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < kColumnsPerPixel; ++i) *out++ = rgb[y * w + x];
    for (int i = 1; i < kLinesPerPixel; ++i, out += w * kColumnsPerPixel)
      std::copy(line, line + w * kColumnsPerPixel, out);
  }
  notes.pixel_width = notes.pixel_height = 1;
  return Checked(path,
                 media::WritePng(path, big.data(), w * kColumnsPerPixel, h * kLinesPerPixel, error, notes));
}

bool FileCaptures::WriteShown(const std::string& path, const uint32_t* rgb, int width, int height,
                              std::string& error) {
  return Checked(path, media::WritePng(path, rgb, width, height, error, media::PngNotes{1, 1, software_}));
}

bool FileCaptures::Checked(const std::string& path, bool ok) {
  // A picture cut short is no picture: a key's is removed (an option's file may be a device).
  std::error_code ec;
  if (!ok && fresh_.count(path) && fs::is_regular_file(path, ec)) fs::remove(path, ec);
  return ok;
}

std::unique_ptr<SoundFile> FileCaptures::OpenSound(const std::string& path, int rate, std::string& error) {
  auto wav = std::make_unique<media::WavWriter>();
  wav->set_gain(sound_gain_);
  if (path == "-") {
    int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || !wav->Adopt(fd, "standard output", rate, error)) {
      if (fd < 0) error = std::string("cannot write standard output: ") + std::strerror(errno);
      return nullptr;
    }
    return wav;
  }
  FifoReader reader;
  if (!reader.Wait(path, program_, error)) return nullptr;
  bool fresh = fresh_.count(path) > 0;
  if (!wav->Open(path, rate, error)) {
    if (fresh) DiscardIfEmpty(path, kWavHeaderBytes);
    return nullptr;
  }
  return std::make_unique<WatchedSound>(std::move(wav), path, fresh);
}

std::unique_ptr<VideoFile> FileCaptures::OpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                                   std::string& error) {
  return OpenSizedVideo(path, FrontEnd::kWidth, FrontEnd::kHeight, frame_ns, audio_rate, error);
}

std::unique_ptr<VideoFile> FileCaptures::OpenSizedVideo(const std::string& path, int width, int height,
                                                        int64_t frame_ns, int audio_rate,
                                                        std::string& error) {
  // FFmpeg's libraries come with the recorder, loaded the first time a video is asked for.
  using Open = VideoFile* (*)(const std::string&, int64_t, int, int, int, const VideoSettings&, std::string&);
  static std::string load_error;  // told again at every later attempt
  static Open open = []() -> Open {
    std::string why;
    auto entry = reinterpret_cast<Open>(FindPluginEntry("zephor-recorder.so", "ZephorOpenVideo", why));
    if (!entry) load_error = "cannot record: " + why;
    return entry;
  }();
  if (!open) {
    error = load_error;
    return nullptr;
  }
  FifoReader reader;
  if (!reader.Wait(path, program_, error)) return nullptr;
  std::unique_ptr<VideoFile> video(open(path, frame_ns, audio_rate, width, height, video_settings_, error));
  if (!video) {
    // A video that could not start holds no picture, whatever of its header got out.
    std::error_code ec;
    if (fresh_.count(path) && fs::is_regular_file(path, ec)) fs::remove(path, ec);
    return nullptr;
  }
  return std::make_unique<WatchedVideo>(std::move(video), path);
}

std::string FileCaptures::NewCaptureName(const std::string& extension, std::string& error) {
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) {
    error = "cannot make the folder " + directory_ + ": " + ec.message();
    return {};
  }
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d", n);
    fs::path path = fs::path(directory_) / (program_ + "-" + name + "." + extension);
    if (fs::exists(path, ec) || fresh_.count(path.string()) ||
        std::any_of(reserved_.begin(), reserved_.end(),
                    [&](const std::string& r) { return SameFile(r, path.string()); }))
      continue;
    fresh_.insert(path.string());
    return path.string();
  }
  error = directory_ + " holds 9999 " + extension + " files already";
  return {};
}

}  // namespace host
