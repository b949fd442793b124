#include <gtest/gtest.h>

#include "host/native/capture_directory.h"
#include "support/scratch_dir.h"

namespace {

// capture/ here for a start from a terminal in a folder the program can write; the videos
// folder of the user's XDG settings (or ~/Videos) otherwise.
TEST(CaptureDirectory, IsHereFromATerminalElseTheVideosFolder) {
  test::ScratchDir home;
  const std::string h = home.path.string();
  test::ScratchDir config;
  config.Put("user-dirs.dirs",
             "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n"
             "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  test::ScratchDir off;
  off.Put("user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\n");
  const struct {
    bool terminal, writable;
    std::string config, want;
  } cases[] = {
      {true, true, "", "capture"},
      {false, true, "", h + "/Videos/zephor"},
      {true, false, "", h + "/Videos/zephor"},
      {false, true, config.path.string(), h + "/Filme/zephor"},
      {false, false, off.path.string(), h + "/Videos/zephor"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::DefaultCaptureDirectory(c.terminal, c.writable, h, c.config), c.want) << c.config;
}

}  // namespace
