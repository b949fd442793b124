#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "host/native/file_captures.h"
#include "host/text_screen.h"
#include "support/machine_fixture.h"
#include "support/media_reader.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test::Launch;
using test::LaunchProgram;
using test::Media;
using test::Read;
using test::RunProgram;

TEST(TextScreen, ShowsTheRowsAboveTheCursorInUtf8AndColour) {
  test::MachineUnderTest m;
  uint8_t* text = m->memory().At(pc::Vga::kTextBase);
  text[0] = 0xDA;
  text[1] = 0x08;
  text[2] = 'Z';
  text[3] = 0x0C;
  m->bios().SetCursorPosition(0, 1, 0);
  EXPECT_EQ(host::RenderTextScreen(*m, false), "┌Z\n");
  EXPECT_EQ(host::RenderTextScreen(*m, false, 0, false), "+Z\n");  // a terminal that is not UTF-8
  // Lines, corners, blocks and letters each as their nearest ASCII sign.
  for (auto [cp437, ascii] : {std::pair<uint8_t, char>{0xC4, '-'},
                              {0xCD, '-'},
                              {0xB3, '|'},
                              {0xBA, '|'},
                              {0xD9, '+'},
                              {0xC5, '+'},
                              {0xDB, '#'},
                              {0xB0, '#'},
                              {0x82, 'e'},
                              {0x99, 'O'},
                              {'A', 'A'}})
    EXPECT_EQ(host::Cp437ToAscii(cp437), ascii) << int(cp437);
  std::string coloured = host::RenderTextScreen(*m, true);
  EXPECT_NE(coloured.find("\x1b[90;40m┌"), std::string::npos);  // dark grey
  EXPECT_NE(coloured.find("\x1b[91;40mZ"), std::string::npos);  // light red
  EXPECT_EQ(coloured.rfind("\x1b[0m\n"), coloured.size() - 5);
}

// Each kind of video opens with the standard demuxer, its pictures at whole frames of the
// VGA's 70.09 Hz, shown 4:3, with sound, as long as the show ran.
TEST(VideoCapture, WritesEachKindAtTheDisplaysRateAndShape) {
  struct Kind {
    const char* extension;
    AVCodecID video, audio;
  };
  for (const Kind& kind :
       {Kind{"mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC}, Kind{"mkv", AV_CODEC_ID_FFV1, AV_CODEC_ID_FLAC},
        Kind{"webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS}}) {
    SCOPED_TRACE(kind.extension);
    test::ScratchDir dir;
    fs::path video = dir.path / (std::string("show.") + kind.extension);
    auto r = RunProgram("demo-sb", {"--headless", "--record", video.string(), "--key", "4:esc", "-card1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("recorded"), std::string::npos);
    Media m = Read(video);
    ASSERT_TRUE(m.opened);
    EXPECT_EQ(m.video, kind.video);
    EXPECT_EQ(m.audio, kind.audio);
    EXPECT_EQ(m.sample_rate, 48000);
    double sar = m.sample_aspect.num ? av_q2d(m.sample_aspect) : 1.0;
    EXPECT_NEAR(m.width * sar / m.height, 4.0 / 3.0, 1e-6);
    EXPECT_TRUE(m.on_display_frames);
    EXPECT_EQ(m.failed_packets, 0);
    EXPECT_NEAR(m.video_seconds, 4.0, 0.2);
    EXPECT_NEAR(m.audio_seconds, 4.0, 0.2);
  }
}

// A run killed outright, once both files have seconds of the show in them, leaves a WAV and
// an MP4 that play up to the cut; the WAV's header never claims more than the file holds.
TEST(VideoCapture, ACutRecordingPlaysToTheCut) {
  test::ScratchDir dir;
  fs::path video = dir.path / "cut.mp4", wav = dir.path / "cut.wav";
  Launch how;
  how.signal = SIGKILL;
  how.signal_when = [&](pid_t) {
    if (test::WavSeconds(wav) < 3) return false;
    Media v = Read(video);
    return v.decoded_pictures > 20 && v.video_seconds > 2.5;
  };
  auto r = LaunchProgram(
      "demo-sb", {"--headless", "--realtime", "--record", video.string(), "--wav", wav.string(), "-card1"},
      how);
  ASSERT_TRUE(r.signalled) << r.err;
  EXPECT_EQ(r.exit_code, 128 + SIGKILL);
  Media v = Read(video), a = Read(wav);
  ASSERT_TRUE(v.opened);
  EXPECT_GT(v.decoded_pictures, 20);
  EXPECT_GT(v.video_seconds, 2.5);
  EXPECT_EQ(v.failed_packets, 0);
  ASSERT_TRUE(a.opened);
  EXPECT_GE(a.audio_seconds, 3);
  EXPECT_LE(44 + test::WavSeconds(wav) * 4 * 48000, double(fs::file_size(wav)));
}

// The show, in real time, is four minutes long: a capture far shorter was ended early.
constexpr double kWellBeforeTheEnd = 60;

// SIGTERM, SIGHUP and a SIGPIPE sent by kill end a run as Ctrl-C does, a second into the
// show: the show's own end, finished captures.
TEST(Signals, EndTheShowAsItsEscDoes) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) {
    SCOPED_TRACE(sig);
    test::ScratchDir dir;
    fs::path wav = dir.path / "m.wav", video = dir.path / "v.mp4";
    Launch how;
    how.signal = sig;
    how.signal_when = [&](pid_t) { return test::WavSeconds(wav) >= 1; };
    auto r = LaunchProgram(
        "demo-sb", {"--headless", "--realtime", "--wav", wav.string(), "--record", video.string(), "-card1"},
        how);
    ASSERT_TRUE(r.signalled) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("└"), std::string::npos) << r.out;
    Media a = Read(wav), v = Read(video);
    EXPECT_GE(a.audio_seconds, 1);
    EXPECT_LT(a.audio_seconds, kWellBeforeTheEnd);
    EXPECT_EQ(v.failed_packets, 0);
    EXPECT_GE(v.video_seconds, 1);
  }
}

// A Ctrl-C at the first moment the program catches it, before it opens a window, a file or
// a library, long before the program hooks the keyboard, is not lost.
TEST(Signals, AnEarlyInterruptStillEndsTheShow) {
  test::ScratchDir dir;
  fs::path wav = dir.path / "m.wav";
  Launch how;
  how.signal = SIGINT;
  how.signal_when = [](pid_t pid) { return test::CatchesSignal(pid, "demo-sb", SIGINT); };
  auto r = LaunchProgram("demo-sb", {"--headless", "--realtime", "--wav", wav.string(), "-card1"}, how);
  ASSERT_TRUE(r.signalled) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("└"), std::string::npos);
  EXPECT_LT(test::WavSeconds(wav), kWellBeforeTheEnd);
}

// Write failures are told at once with the file and the reason, and the run fails.
TEST(Captures, FailedWritesAreToldAndEndTheRunInFailure) {
  test::ScratchDir dir;
  // A full disk, by a name the recorder takes.
  std::string full_video = (dir.path / "full.mp4").string();
  fs::create_symlink("/dev/full", full_video);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--wav", "/dev/full"}, "cannot write /dev/full: No space left on device"},
      {{"--record", full_video}, "full.mp4: No space left on device"},
      {{"--record", (dir.path / "no" / "such.mp4").string()}, "such.mp4: No such file or directory"},
      {{"--snapshot", "1:/dev/full"}, "cannot write /dev/full: No space left on device"},
      {{"--snapshot", "1:" + (dir.path / "no" / "such.png").string()}, "such.png: No such file or directory"},
      {{"--snapshot", "300:" + (dir.path / "late.png").string()}, "was not taken: the show ended at"},
  };
  for (const auto& [capture, message] : cases) {
    std::vector<std::string> args = {"--headless", "--key", "3:esc", "-card1"};
    args.insert(args.end(), capture.begin(), capture.end());
    auto r = RunProgram("demo-sb", args);
    EXPECT_EQ(r.exit_code, 2) << capture[1];
    EXPECT_NE(r.err.find("demo-sb: "), std::string::npos);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

// Every file under `dir` with its bytes: what a refused run must leave as it was.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[e.path().lexically_relative(dir).string()] = e.is_symlink() ? "-> " + fs::read_symlink(e).string()
                                                       : e.is_regular_file() ? test::Slurp(e.path())
                                                                             : "";
  return files;
}

// Two captures onto one file, however it is named, are refused before the show: exit 2 and
// no file made, cut or written.
TEST(Captures, TwoOntoOneFileAreRefusedBeforeTheShow) {
  test::ScratchDir dir;
  std::string d = dir.path.string();
  dir.Put("kept.wav", "the user's own file");
  fs::create_hard_link(dir.path / "kept.wav", dir.path / "hard.mp4");
  fs::create_symlink("planned.wav", dir.path / "dangling.png");  // open() would make planned.wav
  fs::create_directory(dir.path / "sub");
  fs::create_directory_symlink("sub", dir.path / "also-sub");
  const std::vector<std::vector<std::string>> cases = {
      {"--wav", d + "/x.mp4", "--record", d + "/x.mp4"},
      {"--wav", d + "/kept.wav", "--record", d + "/hard.mp4"},
      {"--wav", d + "/planned.wav", "--snapshot", "1:" + d + "/dangling.png"},
      {"--record", d + "/sub/v.mp4", "--snapshot", "2:" + d + "/also-sub/../sub/./v.mp4"},
      {"--snapshot", "1:" + d + "/s.png", "--snapshot", "2:" + d + "/also-sub/../s.png"},
      {"--wav", d + "/also-sub/w.wav", "--snapshot", "3:" + d + "/x.png", "--snapshot",
       "4:" + d + "/sub/w.wav"},
  };
  auto before = Files(dir.path);
  for (const auto& capture : cases) {
    SCOPED_TRACE(capture[1] + " " + capture[3]);
    std::vector<std::string> args = {"--headless", "--key", "2:esc", "-card1"};
    args.insert(args.end(), capture.begin(), capture.end());
    auto r = RunProgram("demo-sb", args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("are one file: give each capture a file of its own"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "the show ran";
    EXPECT_EQ(Files(dir.path), before);
  }
}

// A capture onto a file the show reads (a picture, the song, the driver file) is refused
// before the show, whether it names the file, another case of its name, a link to it, or one
// of the names the program would read before the file is there.
TEST(Captures, OntoAFileTheShowReadsAreRefusedBeforeTheShow) {
  test::ScratchDir dir;
  for (const auto& e : fs::directory_iterator(ZEPHOR_DATA_DIR))
    fs::copy_file(e.path(), dir.path / e.path().filename());
  fs::create_symlink("DFDTA.DTF", dir.path / "song.wav");
  // Not there yet: the engine would read what the capture made.
  fs::remove(dir.path / "GUS.MSE");
  fs::create_symlink("GUS.MSE", dir.path / "engine.mp4");
  std::string d = dir.path.string();
  struct Case {
    std::string program, option, at, file;
  };
  const Case cases[] = {
      {"demo-sb", "--wav", "", "DFDTA.DTF"},      {"demo-sb", "--wav", "", "dfdta.dtf"},
      {"demo-sb", "--wav", "", "song.wav"},       {"demo-sb", "--snapshot", "1:", "CNDNRO.MMX"},
      {"demo-gus", "--record", "", "engine.mp4"}, {"demo-gus", "--wav", "", "gus.mse"},
  };
  auto before = Files(dir.path);
  test::ScratchDir elsewhere;
  for (const Case& c : cases) {
    for (bool by_data : {false, true}) {
      SCOPED_TRACE(c.program + " " + c.option + " " + c.file + (by_data ? " with --data" : ""));
      std::vector<std::string> args = {"--headless", "--key",  "2:esc",
                                       "-card1",     c.option, c.at + (by_data ? d + "/" : "") + c.file};
      if (by_data) args.insert(args.end(), {"--data", d});
      Launch how;
      how.directory = by_data ? elsewhere.path.string() : d;
      auto r = LaunchProgram(c.program, args, how);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_NE(r.err.find("the show's file"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("write captures elsewhere"), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << "the show ran";
      EXPECT_EQ(Files(dir.path), before);
      EXPECT_TRUE(fs::is_empty(elsewhere.path));
    }
  }
}

// A capture the user starts with a key takes a fresh name, never one an option will write.
TEST(Captures, AKeysCaptureNeverTakesAFileAnOptionWillWrite) {
  test::ScratchDir dir;
  auto here = fs::current_path();
  fs::current_path(dir.path);
  host::FileCaptures captures("demo-sb",
                              {"capture/demo-sb-0001.png", "capture/../capture/./demo-sb-0002.png"});
  std::string error;
  EXPECT_EQ(captures.NewCaptureName("png", error), "capture/demo-sb-0003.png") << error;
  EXPECT_EQ(captures.NewCaptureName("wav", error), "capture/demo-sb-0001.wav") << error;
  fs::current_path(here);
}

// A disk that fills in the middle of a block: every whole frame that reached it stays, the
// header claims exactly those, and the run fails. The frames are the show's own sound.
TEST(Captures, AFullDiskKeepsEveryWholeFrameThatReachedIt) {
  test::ScratchDir dir;
  std::string whole = (dir.path / "whole.wav").string(), cut = (dir.path / "cut.wav").string();
  const std::vector<std::string> show = {"--headless", "--time", "12:00:00", "--key",
                                         "12:esc",     "-card1", "--wav"};
  auto args = show;
  args.push_back(whole);
  ASSERT_EQ(RunProgram("demo-sb", args).exit_code, 0);
  // Past the first block of 1 MiB, and not on a frame's edge.
  constexpr uint64_t kLimit = 44 + 3 * (1 << 19) + 2;
  Launch how;
  how.file_size_limit = kLimit;
  args = show;
  args.push_back(cut);
  auto r = LaunchProgram("demo-sb", args, how);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("demo-sb: cannot write " + cut + ": File too large"), std::string::npos) << r.err;
  std::string kept = test::Slurp(cut), reference = test::Slurp(whole);
  ASSERT_GT(reference.size(), kLimit);
  EXPECT_EQ(kept.size(), kLimit - 2);
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(kept[at])) | uint32_t(uint8_t(kept[at + 1])) << 8 |
           uint32_t(uint8_t(kept[at + 2])) << 16 | uint32_t(uint8_t(kept[at + 3])) << 24;
  };
  EXPECT_EQ(u32(4), kept.size() - 8);
  EXPECT_EQ(u32(40), kept.size() - 44);
  EXPECT_TRUE(kept.compare(44, std::string::npos, reference, 44, kept.size() - 44) == 0)
      << "not the show's sound";
}

// With standard output closed, the WAV is still only a WAV: console text goes nowhere (and
// the run tells that its end screen was not shown).
TEST(Captures, ClosedStandardOutputNeverLandsInACapture) {
  test::ScratchDir dir;
  fs::path wav = dir.path / "m.wav";
  Launch how;
  how.close_stdout = true;
  auto r = LaunchProgram("demo-sb", {"--headless", "--key", "2:esc", "--wav", wav.string(), "-card1"}, how);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  std::string bytes = test::Slurp(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.find("┌"), std::string::npos);
  EXPECT_NEAR(Read(wav).audio_seconds, 2.0, 0.2);
}

// The DOS current directory: --data, else here when the show's files are here, else the
// build's data beside the binaries. A missing file is named with where it was looked for.
TEST(DataDirectory, IsFoundFromAnywhereAndNamedWhenAFileIsMissing) {
  test::ScratchDir empty;
  Launch elsewhere;
  elsewhere.directory = empty.path.string();
  for (const std::string program : {"demo-sb", "demo-gus"}) {
    SCOPED_TRACE(program);
    auto found = LaunchProgram(program, {"--headless", "--key", "2:esc", "-card1"}, elsewhere);
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_NE(found.out.find("└"), std::string::npos);

    auto missing = LaunchProgram(
        program, {"--headless", "--data", empty.path.string(), "--key", "2:esc", "-card1"}, elsewhere);
    EXPECT_NE(missing.err.find("is not in " + empty.path.string() +
                               "; name the directory of the show's files with --data DIR"),
              std::string::npos)
        << missing.err;
  }
  auto sb = LaunchProgram("demo-sb", {"--headless", "--data", empty.path.string(), "-card1"}, elsewhere);
  EXPECT_NE(sb.out.find("Runtime error 2: file not found: DFDTA.DTF"), std::string::npos) << sb.out;
  auto bad = LaunchProgram("demo-sb", {"--data", (empty.path / "nowhere").string()}, elsewhere);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("is not a directory"), std::string::npos);
}

// Without a display the show is not played to nobody; what is not a show still runs.
TEST(Display, NoneMeansOneLineAndExitTwo) {
  Launch none;
  none.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  auto r = LaunchProgram("demo-sb", {"--time", "12:00:00", "-card1"}, none);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("demo-sb: no display to show the show on"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos);
  EXPECT_EQ(r.out.find("└"), std::string::npos) << "the show was played to nobody";
  auto help = LaunchProgram("demo-sb", {"-?"}, none);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("-nobugs"), std::string::npos);
}

// What a shell command prints on a terminal of its own (util-linux's script makes one), with
// TERM set to `term` (unset when empty).
std::string InTerminal(const std::string& command, const std::string& term) {
  std::string prefix = term.empty() ? "env -u TERM " : "TERM=" + term + " ";
  FILE* pipe = popen((prefix + "script -qec '" + command + "' /dev/null").c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

const std::string kShowToEsc = std::string(ZEPHOR_BIN_DIR) + "/demo-sb --headless --key 1:esc -card1";

// The end screen is in colour only on a terminal that has colours: not in a file, not where
// TERM is unset or dumb.
TEST(EndScreen, IsInColourOnlyWhereTheTerminalHasColours) {
  auto r = RunProgram("demo-sb", {"--headless", "--key", "1:esc", "-card1"});
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos);
  EXPECT_NE(r.out.find("└"), std::string::npos);
  for (const auto& [term, colour] :
       {std::pair<const char*, bool>{"xterm", true}, {"dumb", false}, {"", false}}) {
    std::string out = InTerminal(kShowToEsc, term);
    EXPECT_EQ(out.find("\x1b[") != std::string::npos, colour) << "TERM=" << term;
    EXPECT_NE(out.find("└"), std::string::npos) << "TERM=" << term;
  }
}

// The widest line of the end screen in terminal columns: escape sequences take none, every
// other character one.
size_t WidestLine(const std::string& out) {
  size_t widest = 0, width = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    if (c == 0x1b) {
      while (i < out.size() && !std::isalpha((unsigned char)out[i])) ++i;
    } else if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
    } else if (c != '\r' && (c & 0xC0) != 0x80) {
      ++width;
    }
  }
  return std::max(widest, width);
}

// On a terminal narrower than the screen the end screen's lines are cut at its width, not
// wrapped into a broken picture; a wider one gets the whole 80 columns.
TEST(EndScreen, IsCutAtTheWidthOfANarrowTerminal) {
  for (const auto& [columns, widest] : {std::pair<int, size_t>{40, 40}, {79, 79}, {132, 80}}) {
    for (const char* term : {"xterm", "dumb"}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, TERM=" + term);
      std::string out = InTerminal("stty cols " + std::to_string(columns) + "; " + kShowToEsc, term);
      ASSERT_NE(out.find("└"), std::string::npos) << out;
      EXPECT_EQ(WidestLine(out), widest);
    }
  }
}

// Whatever the program printed last, the shell's prompt after it starts on a line of its own
// on a terminal; into a file the bytes stay exactly the program's.
TEST(Terminal, TheRunEndsOnANewLine) {
  std::string out = InTerminal(std::string(ZEPHOR_BIN_DIR) + "/demo-sb -nobugs", "xterm");
  EXPECT_EQ(out.substr(out.size() > 11 ? out.size() - 11 : 0), "3FAH:6T8G\r\n");
  auto file = RunProgram("demo-sb", {"-nobugs"});
  EXPECT_EQ(file.out.back(), 'G');
  std::string show = InTerminal(kShowToEsc, "dumb");
  EXPECT_EQ(show.substr(show.size() - 5), "┘\r\n") << "one newline, not two";
}

}  // namespace
