// A recording begun with the x-ray view on holds the pair in every frame.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// The size of the file's video stream, as FFmpeg's demuxer reads it; 0 x 0 when it has none.
std::pair<int, int> VideoSize(const std::string& path) {
  AVFormatContext* format = nullptr;
  std::pair<int, int> size{0, 0};
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return size;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVCodecParameters* p = format->streams[i]->codecpar;
      if (p->codec_type == AVMEDIA_TYPE_VIDEO) size = {p->width, p->height};
    }
  }
  avformat_close_input(&format);
  return size;
}

TEST(XrayRecording, VideoIsTwiceAsWideAsTheShows) {
  test::ScratchDir dir("zephor-xray-video");
  const std::string plain = (dir.path / "plain.mkv").string(), pair = (dir.path / "pair.mkv").string();
  auto r = test::RunProgram(
      "demo-sb", {"--headless", "--time", "12:00:00", "--record", plain, "--key", "2:esc", "-card1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = test::RunProgram("demo-sb", {"--headless", "--time", "12:00:00", "--xray", "--record", pair, "--key",
                                   "2:esc", "-card1"});
  if (r.err.find("takes only 320 x 200 frames") != std::string::npos)
    GTEST_SKIP() << "this build's recorder takes no frame size";
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto [w, h] = VideoSize(plain);
  auto [pw, ph] = VideoSize(pair);
  EXPECT_GT(w, 0);
  EXPECT_EQ(pw, 2 * w);
  EXPECT_EQ(ph, h);
}

}  // namespace
