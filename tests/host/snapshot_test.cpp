// Pictures say what they are: the shape of their pixels (pHYs) and what made them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "host/native/file_captures.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

uint32_t Be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

// Each chunk of a PNG file by its type, with its data.
std::multimap<std::string, std::string> Chunks(const std::string& png) {
  std::multimap<std::string, std::string> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = Be32(png, at);
    chunks.emplace(png.substr(at + 4, 4), png.substr(at + 8, length));
    at += 12 + length;
  }
  return chunks;
}

struct Shape {
  uint32_t width = 0, height = 0, x_per_unit = 0, y_per_unit = 0;
  std::string software;
};

Shape ShapeOf(const fs::path& file) {
  Shape s;
  auto chunks = Chunks(test::Slurp(file.string()));
  if (auto h = chunks.find("IHDR"); h != chunks.end()) {
    s.width = Be32(h->second, 0);
    s.height = Be32(h->second, 4);
  }
  if (auto p = chunks.find("pHYs"); p != chunks.end() && p->second.size() == 9) {
    s.x_per_unit = Be32(p->second, 0);
    s.y_per_unit = Be32(p->second, 4);
  }
  for (auto [it, end] = chunks.equal_range("tEXt"); it != end; ++it)
    if (it->second.rfind(std::string("Software\0", 9), 0) == 0) s.software = it->second.substr(9);
  return s;
}

// A snapshot of the machine's 320 x 200 says its pixels are 5:6 (six across for five down in
// a unit); a 4:3 screenshot has square ones, the x-ray view's pair too; each names the program.
TEST(Snapshots, SayTheShapeOfTheirPixelsAndWhatMadeThem) {
  test::ScratchDir dir;
  fs::path snap = dir.path / "s.png";
  auto r = test::RunProgram("demo-sb",
                            {"--headless", "--key", "2:esc", "--snapshot", "1:" + snap.string(), "-card1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto version = test::RunProgram("demo-sb", {"--version"}).out;
  version.pop_back();

  host::FileCaptures captures("demo-sb", {}, dir.path.string());
  captures.set_software(version);
  std::vector<uint32_t> pair(640 * 200, 0x336699);
  std::string error;
  fs::path wide = dir.path / "pair.png", screen = dir.path / "screen.png";
  ASSERT_TRUE(captures.WriteFrame(wide.string(), pair.data(), 640, 200, error, true)) << error;
  ASSERT_TRUE(captures.WritePicture(screen.string(), pair.data(), true, error)) << error;

  const struct {
    fs::path file;
    uint32_t width, height, x, y;
  } cases[] = {{snap, 320, 200, 6, 5}, {screen, 1600, 1200, 1, 1}, {wide, 3200, 1200, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    Shape s = ShapeOf(c.file);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.x_per_unit, c.x);
    EXPECT_EQ(s.y_per_unit, c.y);
    EXPECT_EQ(s.software, version);
    EXPECT_EQ(version.rfind("demo-sb ", 0), 0u);
  }
}

}  // namespace
