#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scenes/picture_show.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"
#include "video/pcx_fixture.h"
#include "video/screen.h"

namespace {

using Rgb = pc::Vga::Rgb6;

// Two small version-5 pictures whose palettes differ in every entry and are never black.
test::PcxFile Picture(int seed) {
  test::PcxFile f;
  f.xmax = 31;
  f.bytes_per_line = 32;
  f.ymax = 7;
  for (int l = 0; l < 8; ++l) f.AddLine(std::vector<uint8_t>(32, uint8_t(l + seed)));
  for (size_t i = 0; i < f.palette.size(); ++i) f.palette[i] = uint8_t(4 + (i * 7 + seed) % 250);
  return f;
}

Rgb Entry(const test::PcxFile& f, int i) {
  return {uint8_t(f.palette[size_t(i) * 3] >> 2), uint8_t(f.palette[size_t(i) * 3 + 1] >> 2),
          uint8_t(f.palette[size_t(i) * 3 + 2] >> 2)};
}

class PictureShowTest : public ::testing::Test {
 protected:
  PictureShowTest() {
    dir.Write("CNDNRO.MMX", first.Bytes());
    dir.Write("S-GL8A1.YNA", second.Bytes());
  }
  pc::MachineConfig InDirectory() {
    pc::MachineConfig c;
    c.directory = dir.path.string();
    return c;
  }
  std::array<Rgb, 256> Dac() {
    std::array<Rgb, 256> d;
    for (int i = 0; i < 256; ++i) d[size_t(i)] = m->vga().dac(i);
    return d;
  }

  test::ScratchDir dir;
  test::PcxFile first = Picture(1), second = Picture(100);
  test::MachineUnderTest m{InDirectory()};
};

// The script as the port accesses show it: "F" a fade step (its read of entry 0), "W" a
// retrace wait (status reads up to the start of a retrace), "D<ms>" a pause between two
// accesses.
TEST_F(PictureShowTest, EveryFadeStepIsFollowedByOneRetraceWaitAndOneDelay) {
  std::vector<std::string> events;
  pc::Nanoseconds last = m->clock().now();
  int fade_steps = 0;
  std::array<Rgb, 256> before_fade_down{};
  bool wait_done = false, saw_clear = false;
  m->port_trace = [&](bool write, uint16_t port, uint8_t value) {
    bool status = !write && port == 0x3DA;
    bool dac = port >= 0x3C7 && port <= 0x3C9;
    if (!status && !dac) return;
    pc::Nanoseconds now = m->clock().now();
    bool in_wait = status && !events.empty() && events.back() == "W" && !wait_done;
    if (now - last >= pc::kMillisecond && !in_wait)
      events.push_back("D" + std::to_string(std::lround(double(now - last) / 1e6)));
    last = now;
    if (write && port == 0x3C7 && value == 0) {
      events.push_back("F");
      if (++fade_steps == 193) before_fade_down = Dac();
    } else if (status) {
      if (!in_wait) {
        events.push_back("W");
        wait_done = saw_clear = false;
      }
      // A wait is over at the first retrace seen after a read outside one.
      if (!(value & 0x08)) saw_clear = true;
      else if (saw_clear) wait_done = true;
    }
  };
  PictureShow();
  events.push_back("D" + std::to_string(std::lround(double(m->clock().now() - last) / 1e6)));

  // Delays that follow each other without a port access between them show as one pause.
  std::vector<std::string> expected = {"D4000"};
  auto steps = [&](int ms, int pause_after) {
    for (int i = 0; i < 64; ++i) {
      expected.insert(expected.end(), {"F", "W"});
      expected.push_back("D" + std::to_string(ms + (i == 63 ? pause_after : 0)));
    }
  };
  steps(20, 100);
  steps(20, 100);
  steps(20, 2500);
  steps(10, 0);
  steps(70, 6800);
  EXPECT_EQ(events, expected);

  std::array<Rgb, 256> revealed = before_fade_down;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(revealed[size_t(i)], (i <= 16 ? Entry(first, i) : Rgb{0, 0, 0})) << i;
  std::array<Rgb, 256> end = Dac();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(end[size_t(i)], (i <= 32 ? Entry(second, i) : Rgb{0, 0, 0})) << i;
  EXPECT_EQ(PicturePalette[99], second.palette[99] >> 2);
  EXPECT_EQ(Screen()[7 * 320 + 31], 107);
}

}  // namespace
