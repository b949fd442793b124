/*
 * Starts the program in a fresh directory with generated pictures and records a scene from
 * outside, through the timer interrupt and the port trace. CountingTimer logs each frame end, and
 * NoteFade marks the latest frame when a fade step passes. The records are file-wide, so only one
 * SceneUnderTest can be in use at a time.
 */
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/frame_clock.h"
#include "pc/vga.h"
#include "shell/startup.h"
#include "video/pcx_fixture.h"

namespace test {

namespace {

std::vector<int64_t> FrameEnds;
std::string FadeLog;
std::function<void()> FrameProbe;

// Sits in front of the program's timer handler, which start-up installed.
void CountingTimer() {
  TimerInterrupt();
  // Testing for equality logs a frame once, even if it overruns and the ticks count on.
  if (FrameTicks != TicksPerFrame) return;
  FrameEnds.push_back(pc::TheMachine().clock().now());
  if (FrameProbe) FrameProbe();
}

// Fades before the first frame end are dropped. Frames skipped since the last mark are filled with
// '-'.
void NoteFade(char kind) {
  if (FrameEnds.empty()) return;
  if (FadeLog.size() < FrameEnds.size()) FadeLog.resize(FrameEnds.size(), '-');
  FadeLog[FrameEnds.size() - 1] = kind;
}

// Needs a running test, whose name it uses. Parameterised names contain slashes, which would
// otherwise create subdirectories.
std::string FreshDirectory() {
  namespace fs = std::filesystem;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = fs::path(::testing::TempDir()) / "zephor-scenes" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

pc::MachineConfig InDirectory(const std::string& dir) {
  pc::MachineConfig c;
  c.directory = dir;
  return c;
}

}  // namespace

const char* const StarPictures[3] = {"BLAKLY.GRI", "PC-AUSD.GRI", "GSBUS-R.PCI"};

uint8_t PicturePixel(int variant, int x, int y) {
  // Black and coloured blocks of 16 x 10 alternate, and an odd change of variant swaps them.
  if ((x / 16 + y / 10 + variant) % 2 == 0) return 0;
  return uint8_t(1 + (x + 3 * y + 7 * variant) % 31);
}

uint8_t PicturePaletteByte(int variant, int i) { return uint8_t((i * 5 + variant * 40) % 256); }

void WritePicture(const std::string& path, int variant) {
  PcxFile picture;  // 320 x 200, version 5
  // Colours below 0xC0 are plain pixel bytes.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) picture.data.push_back(PicturePixel(variant, x, y));
  for (int i = 0; i < 768; ++i) picture.palette[size_t(i)] = PicturePaletteByte(variant, i);
  const std::vector<uint8_t> bytes = picture.Bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

SceneUnderTest::SceneUnderTest(const Edition& edition)
    : ProgramUnderTest({"word"}, InDirectory(FreshDirectory()), edition),
      directory(machine->config().directory) {
  for (int i = 0; i < 3; ++i) WritePicture(directory + "/" + StarPictures[i], i + 1);
  FrameEnds.clear();
  FadeLog.clear();
  FrameProbe = nullptr;
  if (ExitCodeOf(StartUp) != -1) ADD_FAILURE() << "start-up ended the program";
  // This has to follow StartUp, which installs its own handler on the same vector.
  machine->SetVector(8, machine->CodeAddress(CountingTimer));
  machine->port_trace = [](bool write, uint16_t port, uint8_t value) {
    if (!write || port != pc::Vga::kDacReadIndex) return;
    // A step over colours 0 to 31 selects 31 once, and one over 32 to 47 selects 47 once, so each
    // step leaves one mark.
    if (value == 31) NoteFade('p');
    if (value == 47) NoteFade('s');
  };
}

SceneUnderTest::~SceneUnderTest() {
  machine->port_trace = nullptr;
  // The probe may refer to a test's locals, so it must not stay behind.
  FrameProbe = nullptr;
  std::filesystem::remove_all(directory);
}

const std::vector<int64_t>& SceneUnderTest::frame_ends() const { return FrameEnds; }

std::string SceneUnderTest::fades() const {
  std::string s = FadeLog;
  // Frames after the last fade have no entry in the log yet.
  s.resize(FrameEnds.size(), '-');
  return s;
}

void SceneUnderTest::on_frame_end(std::function<void()> probe) { FrameProbe = std::move(probe); }

int64_t SceneUnderTest::tick_ns() const {
  // The product needs 64 bits, so the divisor is widened before multiplying.
  return int64_t(machine->pit().divisor()) * pc::kSecond / pc::Pit::kInputHz;
}

}  // namespace test
