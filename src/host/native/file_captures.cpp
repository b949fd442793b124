/*
 * Turns the show's pixels and sound into files. Pictures are written as PNG in one call, while
 * sound and video come back as open writers that the caller owns, or null on failure. The video
 * writer comes from a plugin whose entry is looked up once per process. NewCaptureName only picks
 * a free path; creating the file is left to the call that writes it.
 */
#include "host/native/file_captures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/front_end.h"
#include "host/native/capture_targets.h"
#include "host/native/plugin_library.h"
#include "media/png_writer.h"
#include "media/wav_writer.h"

namespace host {

namespace {
// 320 x 200 on a 4:3 screen: five columns and six lines per pixel give exactly 4:3 with every
// pixel the same shape.
constexpr int kColumnsPerPixel = 5, kLinesPerPixel = 6;
}  // namespace

bool FileCaptures::WritePicture(const std::string& path, const uint32_t* rgb, bool four_by_three,
                                std::string& error) {
  constexpr int w = FrontEnd::kWidth, h = FrontEnd::kHeight;
  if (!four_by_three) return WritePng(path, rgb, w, h, error);
  // At 320 x 200 this is 1600 x 1200 pixels.
  std::vector<uint32_t> big(size_t(w) * kColumnsPerPixel * h * kLinesPerPixel);
  uint32_t* out = big.data();
  for (int y = 0; y < h; ++y) {
    uint32_t* line = out;
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < kColumnsPerPixel; ++i) *out++ = rgb[y * w + x];
    // The column loop has left out at the second output line, so five copies complete the six and
    // leave out at the start of the next source row.
    for (int i = 1; i < kLinesPerPixel; ++i, out += w * kColumnsPerPixel)
      std::copy(line, line + w * kColumnsPerPixel, out);
  }
  return WritePng(path, big.data(), w * kColumnsPerPixel, h * kLinesPerPixel, error);
}

bool FileCaptures::WriteFrame(const std::string& path, const uint32_t* rgb, int width, int height,
                              std::string& error) {
  return WritePng(path, rgb, width, height, error);
}

std::unique_ptr<SoundFile> FileCaptures::OpenSound(const std::string& path, int rate, std::string& error) {
  auto wav = std::make_unique<WavWriter>();
  if (!wav->Open(path, rate, error)) return nullptr;
  return wav;
}

std::unique_ptr<VideoFile> FileCaptures::OpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                                   std::string& error) {
  return OpenSizedVideo(path, FrontEnd::kWidth, FrontEnd::kHeight, frame_ns, audio_rate, error);
}

std::unique_ptr<VideoFile> FileCaptures::OpenSizedVideo(const std::string& path, int width, int height,
                                                        int64_t frame_ns, int audio_rate,
                                                        std::string& error) {
  // FFmpeg's libraries come with the recorder, loaded the first time a video is asked for.
  using Open = VideoFile* (*)(const std::string&, int64_t, int, int, int, std::string&);
  static std::string load_error;  // told again at every later attempt
  // A static initialiser runs once, so a failed lookup is not retried until the program restarts.
  // It assigns load_error, which must therefore be declared before it.
  static Open open = []() -> Open {
    std::string why;
    auto entry = reinterpret_cast<Open>(FindPluginEntry("zephor-recorder.so", "ZephorOpenVideoSized", why));
    if (!entry) load_error = "cannot record: " + why;
    return entry;
  }();
  if (!open) {
    error = load_error;
    return nullptr;
  }
  // The entry takes the audio rate before the size, unlike this method; all three are int, so
  // swapped arguments would still compile.
  return std::unique_ptr<VideoFile>(open(path, frame_ns, audio_rate, width, height, error));
}

std::string FileCaptures::NewCaptureName(const std::string& extension, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories("capture", ec);
  if (ec) {
    error = "cannot make the folder capture: " + ec.message();
    return {};
  }
  // The lowest free number wins: with 0001 and 0003 taken, the next name is 0002.
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d", n);
    fs::path path = fs::path("capture") / (program_ + "-" + name + "." + extension);
    // A reserved file may not have been created yet, so looking on the disk alone could hand out
    // its name.
    if (fs::exists(path, ec) || std::any_of(reserved_.begin(), reserved_.end(),
                                            [&](const std::string& r) { return SameFile(r, path.string()); }))
      continue;
    return path.string();
  }
  error = "capture holds 9999 " + extension + " files already";
  return {};
}

}  // namespace host
