// A recording's progress: one line that rewrites itself on a terminal, a line per 30 s of the
// show in a log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "host/recording_progress.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RecordingProgress, SaysWhatIsDoneOfTheTotalTheSpeedAndTheTimeLeft) {
  const struct {
    double done, total, wall;
    const char* line;
  } cases[] = {
      {0, 248, 0, "recording s.mp4: 0 s of about 248 s"},
      {42.0, 248, 1.4, "recording s.mp4: 42 s of about 248 s, 30x real time, about 7 s left"},
      {60, 95, 12, "recording s.mp4: 60 s of about 95 s, 5.0x real time, about 7 s left"},
      {250, 248, 10, "recording s.mp4: 250 s of about 248 s, 25x real time, about 0 s left"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::RecordingProgress("s.mp4", c.done, c.total, c.wall), c.line);
}

// Into a file: a line at the start and after every 30 s of the show, nothing rewritten.
TEST(RecordingProgress, ALogGetsALinePerThirtySeconds) {
  test::ScratchDir dir;
  std::string video = (dir.path / "v.mp4").string();
  auto r = test::RunProgram("demo-sb", {"--headless", "--key", "95:esc", "--record", video, "-card1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  int lines = 0;
  for (size_t at = 0; (at = r.err.find("recording " + video + ": ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 4) << r.err;  // at 0, 30, 60 and 90 s
  EXPECT_NE(r.err.find("of about 95 s"), std::string::npos) << r.err;
}

// On a terminal (util-linux's script makes one) the line rewrites itself and gives way to
// the last word.
TEST(RecordingProgress, ATerminalGetsOneLineThatRewritesItself) {
  test::ScratchDir dir;
  std::string video = (dir.path / "v.mp4").string();
  std::string command = "script -qec '" + std::string(ZEPHOR_BIN_DIR) +
                        "/demo-sb --headless --realtime --key 3:esc --record " + video + " -card1' /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << out;
  size_t first = out.find("\rrecording " + video + ": ");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("\rrecording " + video + ": ", first + 1), std::string::npos) << "rewritten";
  EXPECT_NE(out.find("x real time, about "), std::string::npos) << out;
  EXPECT_NE(out.find("\r\x1b[Krecorded 3 s of the show to " + video), std::string::npos) << out;
}

}  // namespace
