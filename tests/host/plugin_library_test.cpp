#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test::Launch;
using test::LaunchProgram;

// A copy of demo-sb in a directory of its own, run from another directory that holds the
// host's libraries: they are planted where a search path would find them (the current
// directory, named by the empty element of LD_LIBRARY_PATH) and must not be taken from
// there, but are taken from an installation's lib/zephor beside the copy's bin.
TEST(PluginLibrary, IsTakenFromBesideOrTheInstallationNeverFromASearchPath) {
  const fs::path built = ZEPHOR_BIN_DIR;
  struct Case {
    const char* plugin;
    std::vector<std::string> args;
    const char* refusal;  // what the run says when the library is not found
  };
  const Case cases[] = {
      {"zephor-recorder.so",
       {"--headless", "--record", "show.mp4", "--key", "1:esc", "-card1"},
       "cannot record: no zephor-recorder.so beside"},
      {"zephor-window.so", {"--key", "1:esc", "-card1"}, "cannot open a window: no zephor-window.so beside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    test::ScratchDir root;
    fs::create_directories(root.path / "prefix" / "bin");
    fs::create_directories(root.path / "cwd");
    fs::copy_file(built / "demo-sb", root.path / "prefix" / "bin" / "demo-sb");
    fs::copy_file(built / c.plugin, root.path / "cwd" / c.plugin);
    Launch how;
    how.directory = (root.path / "cwd").string();
    how.env = {{"LD_LIBRARY_PATH", ":"}};
    std::vector<std::string> args = {"--data", ZEPHOR_DATA_DIR};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // LaunchProgram runs programs of the build's bin directory: the copy is named from there.
    const std::string copy = fs::relative(root.path / "prefix" / "bin" / "demo-sb", built).string();

    auto planted = LaunchProgram(copy, args, how);
    EXPECT_EQ(planted.exit_code, 2) << planted.err;
    EXPECT_NE(planted.err.find(c.refusal), std::string::npos) << planted.err;
    EXPECT_FALSE(fs::exists(root.path / "cwd" / "show.mp4"));

    if (std::string(c.plugin) != "zephor-recorder.so") continue;  // a window needs a display
    fs::create_directories(root.path / "prefix" / "lib" / "zephor");
    fs::rename(root.path / "cwd" / c.plugin, root.path / "prefix" / "lib" / "zephor" / c.plugin);
    auto installed = LaunchProgram(copy, args, how);
    EXPECT_EQ(installed.exit_code, 0) << installed.err;
    const fs::path video = root.path / "cwd" / "show.mp4";
    EXPECT_TRUE(fs::exists(video) && fs::file_size(video) > 1000);
  }
}

}  // namespace
