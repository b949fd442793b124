// Recordings as a video site or an archive takes them: a constant rate that a plain re-encode
// keeps, the sizes sites take, colours as tagged, the same bytes for the same show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "host/native/box_scaler.h"
#include "pc/vga.h"
#include "support/media_reader.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test::Media;
using test::Read;
using test::RunProgram;

constexpr double kVgaHz = 70.086;
// The VGA's frame period, as the machine counts it.
const int64_t kFrameNs =
    std::llround(pc::Vga::kDotsPerLine * 1e9 / pc::Vga::kDotClockHz * pc::Vga::kLinesPerFrame);

// The show from its start to `seconds`, recorded with `options`; its exit code.
int Record(const fs::path& file, double seconds, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {
      "--headless", "--time",   "12:00:00",   "--key", std::to_string(seconds) + ":esc",
      "-card1",     "--record", file.string()};
  args.insert(args.end(), options.begin(), options.end());
  auto r = RunProgram("demo-sb", args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.exit_code;
}

// The distinct pictures one after another within [from, to) seconds of a video whose frames
// are at a constant `rate`.
int DistinctBetween(const std::vector<uint64_t>& hashes, double rate, double from, double to) {
  auto first = hashes.begin() + std::min<ptrdiff_t>(ptrdiff_t(from * rate), ptrdiff_t(hashes.size()));
  auto last = hashes.begin() + std::min<ptrdiff_t>(ptrdiff_t(to * rate), ptrdiff_t(hashes.size()));
  return test::DistinctRuns(std::vector<uint64_t>(first, last));
}

// Every retrace is a frame at the VGA's rate, and the stream says so: ffmpeg re-encoding it
// with its defaults keeps every distinct picture of the tunnel (the codec here is a lossless
// one, so that only the frame rate's handling can lose a picture).
TEST(Recording, EveryRetraceIsAFrameThatAPlainReencodeKeeps) {
  test::ScratchDir dir;
  fs::path show = dir.path / "show.mkv", again = dir.path / "again.mp4";
  ASSERT_EQ(Record(show, 92), 0);
  Media m = Read(show, true);
  ASSERT_TRUE(m.opened);
  EXPECT_NEAR(av_q2d(m.frame_rate), kVgaHz, 0.01);
  EXPECT_NEAR(m.decoded_pictures, 92 * kVgaHz, 2);
  int distinct = DistinctBetween(m.picture_hashes, kVgaHz, 82, 92);
  EXPECT_GT(distinct, 300) << "the tunnel changes at most retraces";
  std::string command =
      "ffmpeg -v error -nostdin -y -i " + show.string() + " -c:v libx264rgb -qp 0 " + again.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Media r = Read(again, true);
  EXPECT_NEAR(av_q2d(r.frame_rate), kVgaHz, 0.01);
  EXPECT_EQ(DistinctBetween(r.picture_hashes, kVgaHz, 82, 92), distinct);
}

// At another rate each frame is the picture the VGA showed at that frame's moment, whole.
TEST(Recording, AnotherRateShowsThePictureOfEachMoment) {
  test::ScratchDir dir;
  fs::path vga = dir.path / "vga.mkv", sixty = dir.path / "sixty.mkv";
  ASSERT_EQ(Record(vga, 12), 0);
  ASSERT_EQ(Record(sixty, 12, {"--record-fps", "60"}), 0);
  Media a = Read(vga, true), b = Read(sixty, true);
  EXPECT_NEAR(av_q2d(b.frame_rate), 60, 0.01);
  ASSERT_NEAR(double(b.picture_hashes.size()), 12 * 60, 2);
  for (size_t j = 0; j < b.picture_hashes.size(); ++j) {
    size_t n = size_t(int64_t(j) * 1000000000 / 60 / kFrameNs);
    ASSERT_LT(n, a.picture_hashes.size());
    ASSERT_EQ(b.picture_hashes[j], a.picture_hashes[n]) << "frame " << j << " is not retrace " << n;
  }
}

// Each size's picture, and the lossless one keeps the VGA's pixels with their shape.
TEST(Recording, TakesTheSizesVideoSitesTake) {
  struct Case {
    const char* file;
    const char* size;  // empty: the kind's own
    int width, height;
    double pixel_shape;
  };
  const Case cases[] = {
      {"a.mp4", "", 960, 720, 1},
      {"b.mp4", "1080p", 1440, 1080, 1},
      {"c.webm", "1440p", 1920, 1440, 1},
      {"d.mp4", "2160p", 2880, 2160, 1},
      {"e.mp4", "native", 320, 200, 5.0 / 6},
      {"f.mkv", "", 320, 200, 5.0 / 6},
      {"g.mkv", "720p", 960, 720, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.size);
    test::ScratchDir dir;
    fs::path file = dir.path / c.file;
    std::vector<std::string> options;
    if (*c.size) options = {"--record-size", c.size};
    ASSERT_EQ(Record(file, 1, options), 0);
    Media m = Read(file);
    EXPECT_EQ(m.width, c.width);
    EXPECT_EQ(m.height, c.height);
    EXPECT_NEAR(m.sample_aspect.num ? av_q2d(m.sample_aspect) : 1.0, c.pixel_shape, 1e-3);
    EXPECT_EQ(m.failed_packets, 0);
  }
}

// Area scaling: every picture line gets the same share of the video's rows at every size, so
// no line is drawn thicker than another; where the scale is whole, each line is exactly its
// rows.
TEST(Recording, EveryPictureLineBecomesTheSameShareOfRows) {
  for (int height : {720, 1080, 1440, 2160, 400, 200}) {
    SCOPED_TRACE(height);
    host::BoxScaler scaler(1, 200, 1, height);
    std::vector<uint8_t> picture(200), out(static_cast<size_t>(height));
    for (int line = 0; line < 200; ++line) {
      std::fill(picture.begin(), picture.end(), 0);
      picture[size_t(line)] = 255;
      scaler.Scale(picture.data(), 1, out.data(), 1);
      double rows = 0;
      for (uint8_t v : out) rows += v / 255.0;
      EXPECT_NEAR(rows, height / 200.0, 0.02) << "line " << line;
      if (height % 200 == 0) {
        for (int y = 0; y < height; ++y) EXPECT_EQ(out[size_t(y)], y * 200 / height == line ? 255 : 0);
      }
    }
  }
}

// The colours come back as the snapshot has them when the samples are decoded as the stream
// is tagged: the title's mean colour within one level (at a moment it holds still).
TEST(Recording, ColoursDecodedAsTaggedAreTheSnapshots) {
  test::ScratchDir dir;
  fs::path png = dir.path / "title.png";
  auto r = RunProgram("demo-sb", {"--headless", "--time", "12:00:00", "--key", "13:esc", "-card1",
                                  "--snapshot", "12:" + png.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  double want[3];
  ASSERT_TRUE(test::MeanColourAt(png, 0, want));
  const std::pair<const char*, const char*> cases[] = {
      {"t.mp4", "720p"}, {"t.mp4", "1080p"}, {"t.mp4", "native"}, {"t.webm", "720p"}, {"t.mkv", "720p"}};
  for (const auto& [file, size] : cases) {
    SCOPED_TRACE(std::string(file) + " " + size);
    fs::path video = dir.path / file;
    ASSERT_EQ(Record(video, 13, {"--record-size", size}), 0);
    Media m = Read(video);
    EXPECT_NE(m.colour_matrix, AVCOL_SPC_UNSPECIFIED);
    EXPECT_NE(m.colour_range, AVCOL_RANGE_UNSPECIFIED);
    double got[3];
    ASSERT_TRUE(test::MeanColourAt(video, 12.0, got));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1.0) << "channel " << c;
  }
}

// The same command gives the same bytes, in every kind of file.
TEST(Recording, TheSameShowGivesTheSameBytes) {
  for (const char* kind : {"mp4", "mkv", "webm"}) {
    SCOPED_TRACE(kind);
    test::ScratchDir dir;
    fs::path a = dir.path / (std::string("a.") + kind), b = dir.path / (std::string("b.") + kind);
    ASSERT_EQ(Record(a, 3), 0);
    ASSERT_EQ(Record(b, 3), 0);
    std::string first = test::Slurp(a), second = test::Slurp(b);
    ASSERT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == second) << "the two recordings differ";
  }
}

}  // namespace
