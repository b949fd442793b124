// Captures never destroy a file that is not theirs and never report a capture that is not
// there: refusals before the show, FIFOs, files that vanish, standard output that fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "host/native/file_captures.h"
#include "support/media_reader.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test::Launch;
using test::LaunchProgram;
using test::RunProgram;

// Every file under `dir` with its size and a digest of its bytes, or where it links to.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string what;
    if (e.is_symlink()) {
      what = "-> " + fs::read_symlink(e).string();
    } else if (e.is_regular_file()) {
      std::string bytes = test::Slurp(e.path());
      what =
          std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
    }
    files[e.path().lexically_relative(dir).string()] = what;
  }
  return files;
}

// The programs and their modules as an installation lays them out.
struct Installation : test::ScratchDir {
  Installation() {
    fs::create_directories(path / "bin");
    fs::create_directories(path / "lib" / "zephor");
    for (const char* program : {"demo-sb", "demo-gus"})
      fs::copy_file(fs::path(ZEPHOR_BIN_DIR) / program, path / "bin" / program);
    for (const char* module : {"zephor-recorder.so", "zephor-window.so"})
      fs::copy_file(fs::path(ZEPHOR_BIN_DIR) / module, path / "lib" / "zephor" / module);
  }
};

// A capture onto any file of the installation, by its name, a link or a second name, or a
// new file among the modules the programs load, is refused before the show.
TEST(CaptureRefusals, TheInstallationsFilesAreNeverWritten) {
  Installation install;
  test::ScratchDir elsewhere;
  const std::string p = install.path.string();
  fs::create_symlink(install.path / "lib" / "zephor" / "zephor-window.so", elsewhere.path / "window.mp4");
  fs::create_hard_link(install.path / "bin" / "demo-gus", elsewhere.path / "second-name.wav");
  const std::vector<std::vector<std::string>> cases = {
      {"--wav", p + "/bin/demo-gus"},
      {"--wav", p + "/lib/zephor/zephor-recorder.so"},
      {"--snapshot", "1:" + p + "/bin/demo-sb"},
      {"--record", (elsewhere.path / "window.mp4").string()},
      {"--wav", (elsewhere.path / "second-name.wav").string()},
      {"--wav", p + "/lib/zephor/new.wav"},
  };
  auto before = Files(install.path);
  auto elsewhere_before = Files(elsewhere.path);
  for (const auto& capture : cases) {
    SCOPED_TRACE(capture[0] + " " + capture[1]);
    std::vector<std::string> args = {"--headless", "--key", "2:esc", "-card1"};
    args.insert(args.end(), capture.begin(), capture.end());
    Launch how;
    how.binary = p + "/bin/demo-sb";
    how.deadline_seconds = 120;
    auto r = LaunchProgram("demo-sb", args, how);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("installation"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "the show ran";
    EXPECT_EQ(Files(install.path), before);
    EXPECT_EQ(Files(elsewhere.path), elsewhere_before);
  }
}

// Standard output's own file is never a capture's (the end screen would be written over it),
// and two captures of one kind are one too many; both are refused before the show.
TEST(CaptureRefusals, StandardOutputsFileAndASecondCaptureOfAKind) {
  test::ScratchDir dir;
  const std::string d = dir.path.string();
  fs::create_symlink("/dev/stdout", dir.path / "so.mp4");
  fs::create_symlink("/dev/stderr", dir.path / "se.wav");
  struct Case {
    std::vector<std::string> capture;
    std::string message;
  };
  const Case cases[] = {
      {{"--wav", "/dev/stdout"}, "standard output"},
      {{"--record", d + "/so.mp4"}, "standard output"},
      {{"--wav", d + "/se.wav"}, "standard error"},
      {{"--wav", d + "/out.txt"}, "standard output"},
      {{"--wav", d + "/a.wav", "--wav", d + "/b.wav"}, "--wav is given twice"},
      {{"--record", d + "/a.mp4", "--record", d + "/b.mkv"}, "--record is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture[1]);
    std::string out = d + "/out.txt";
    std::ofstream(out) << "the user's own file";
    auto before = Files(dir.path);
    std::vector<std::string> args = {"--headless", "--key", "2:esc", "-card1"};
    args.insert(args.end(), c.capture.begin(), c.capture.end());
    Launch how;
    how.stdout_file = out;
    how.deadline_seconds = 120;
    auto r = LaunchProgram("demo-sb", args, how);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir.path), before);
  }
}

// `--wav -` is the way to the sound on standard output: a WAV there, the end screen on
// standard error.
TEST(CaptureRefusals, WavDashPutsTheSoundOnStandardOutput) {
  test::ScratchDir dir;
  fs::path wav = dir.path / "out.wav";
  Launch how;
  how.stdout_file = wav.string();
  how.deadline_seconds = 120;
  auto r = LaunchProgram("demo-gus", {"--headless", "--key", "2:esc", "--wav", "-", "-card1"}, how);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Uploading samples..."), std::string::npos)
      << "the program's own text is on standard error";
  EXPECT_NE(r.err.find("└"), std::string::npos) << "the end screen is on standard error";
  test::Media m = test::Read(wav);
  EXPECT_EQ(m.audio, AV_CODEC_ID_PCM_S16LE);
  EXPECT_EQ(test::Slurp(wav.string()).find("Uploading"), std::string::npos);
  EXPECT_NEAR(m.audio_seconds, 2.0, 0.2);
  EXPECT_NEAR(test::WavSeconds(wav.string()), 2.0, 0.2) << "the header claims the sound";
}

// A FIFO nobody reads keeps the run waiting, but Ctrl-C, SIGTERM and SIGHUP end it at once;
// one that is read gets the show's sound as a stream.
TEST(CaptureFifos, WaitWithTheEndSignalsLive) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    test::ScratchDir dir;
    fs::path fifo = dir.path / "f.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Launch how;
    how.signal = sig;
    how.signal_when = [](pid_t pid) { return test::CatchesSignal(pid, "demo-sb", SIGTERM); };
    how.deadline_seconds = 60;
    auto r = LaunchProgram("demo-sb", {"--headless", "--wav", fifo.string(), "-card1"}, how);
    ASSERT_TRUE(r.signalled);
    EXPECT_FALSE(r.timed_out) << "the signal did not end the run";
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(fifo.string()), std::string::npos) << r.err;
  }
  test::ScratchDir dir;
  fs::path fifo = dir.path / "f.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string heard;
  std::thread reader([&] { heard = test::Slurp(fifo.string()); });
  Launch how;
  how.deadline_seconds = 120;
  auto r = LaunchProgram("demo-sb", {"--headless", "--key", "2:esc", "--wav", fifo.string(), "-card1"}, how);
  reader.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_GT(heard.size(), 44u);
  EXPECT_EQ(heard.substr(0, 4), "RIFF");
  EXPECT_NEAR(double(heard.size() - 44) / 4 / 48000, 2.0, 0.2);
}

// A capture whose file is deleted, or whose folder is removed, while the show runs is told as
// lost at the end, and the run fails: never "recorded".
TEST(CaptureVanished, ADeletedFileOrFolderIsAnErrorNeverARecording) {
  struct Case {
    const char* option;
    const char* name;
    bool whole_folder;
  };
  for (const Case& c : {Case{"--record", "x.mp4", true}, Case{"--record", "x.mkv", false},
                        Case{"--wav", "x.wav", true}, Case{"--wav", "x.wav", false}}) {
    SCOPED_TRACE(std::string(c.name) + (c.whole_folder ? " folder" : " file"));
    test::ScratchDir dir;
    fs::create_directory(dir.path / "d");
    fs::path file = dir.path / "d" / c.name;
    Launch how;
    // A signal that changes nothing, sent once the file is gone.
    how.signal = SIGCONT;
    how.signal_when = [&](pid_t) {
      std::error_code ec;
      if (!fs::exists(file, ec) || fs::file_size(file, ec) == 0) return false;
      c.whole_folder ? fs::remove_all(dir.path / "d") : fs::remove(file);
      return true;
    };
    how.deadline_seconds = 120;
    auto r = LaunchProgram(
        "demo-sb", {"--headless", "--realtime", "--key", "3:esc", c.option, file.string(), "-card1"}, how);
    ASSERT_TRUE(r.signalled);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.find("recorded"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(file.string() + " was deleted during the run"), std::string::npos) << r.err;
  }
}

// A picture, a WAV or a video started with a key that fails at its first write leaves no
// empty file behind.
TEST(CaptureKeys, AFailedKeyCaptureLeavesNoFile) {
  test::ScratchDir dir;
  host::FileCaptures captures("demo-sb", {}, dir.path.string());
  std::vector<uint32_t> picture(320 * 200, 0x123456);
  // Every write past the first byte fails, as on a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny{1, saved.rlim_max};
  std::string error, png = captures.NewCaptureName("png", error), wav = captures.NewCaptureName("wav", error),
                     mp4 = captures.NewCaptureName("mp4", error);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  bool wrote = captures.WritePicture(png, picture.data(), true, error);
  auto sound = captures.OpenSound(wav, 48000, error);
  auto video = captures.OpenVideo(mp4, 14268000, 48000, error);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(sound);
  EXPECT_FALSE(video);
  for (const std::string& name : {png, wav, mp4}) EXPECT_FALSE(fs::exists(name)) << name;
}

// An end screen that cannot be shown is told on standard error and the run fails.
TEST(EndScreenOutput, ClosedOrFullStandardOutputIsToldAndFails) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "full");
    Launch how;
    how.close_stdout = closed;
    if (!closed) how.stdout_file = "/dev/full";
    how.deadline_seconds = 120;
    auto r = LaunchProgram("demo-sb", {"--headless", "--key", "2:esc", "-card1"}, how);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("demo-sb: the end screen was not shown: standard output "), std::string::npos)
        << r.err;
  }
}

}  // namespace
