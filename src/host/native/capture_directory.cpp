#include "host/native/capture_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace host {

namespace {

// XDG_VIDEOS_DIR="$HOME/Videos" from user-dirs.dirs, the one line that names it; empty when
// there is none or it names the home folder itself (XDG's way of turning it off).
std::string VideosFromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_VIDEOS_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || value[0] != '/' || value == home || value == home + "/") return {};
    return value;
  }
  return {};
}

}  // namespace

std::string DefaultCaptureDirectory(bool from_terminal, bool here_writable, const std::string& home,
                                    const std::string& config_home) {
  if ((from_terminal && here_writable) || home.empty()) return "capture";
  std::string config = config_home.empty() ? home + "/.config" : config_home;
  std::string videos = VideosFromUserDirs(config + "/user-dirs.dirs", home);
  return (videos.empty() ? home + "/Videos" : videos) + "/zephor";
}

std::string DefaultCaptureDirectory() {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return DefaultCaptureDirectory(isatty(STDIN_FILENO), ::access(".", W_OK) == 0, home ? home : "",
                                 config ? config : "");
}

}  // namespace host
