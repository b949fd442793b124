// The recorder on its own: frames of any size in, a file whose every frame at its time stamp
// is the frame given, however long each was held.
#include <gtest/gtest.h>

#include "host/native/video_recorder.cpp"  // NOLINT(bugprone-suspicious-include): the module as built
#include "support/scratch_dir.h"

namespace {

constexpr int64_t kFrameNs = 14268000;  // the VGA's 70.09 Hz
constexpr int kAudioRate = 48000;

// A frame of its own for each content number.
std::vector<uint32_t> Frame(int width, int height, int content) {
  std::vector<uint32_t> rgb(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb[size_t(y * width + x)] = uint32_t((x * 7 + y * 13 + content * 101) % 256) << 16 |
                                   uint32_t((x + content * 3) % 256) << 8 |
                                   uint32_t((y + content * 29) % 256);
  return rgb;
}

// The content of each frame number: still for a while, then changing every frame, then still
// again.
int ContentOf(int64_t frame) { return frame < 20 ? 0 : frame < 30 ? int(frame) : 30; }

struct Decoded {
  int64_t frame;  // the frame number its time stamp falls on
  std::vector<uint32_t> rgb;
};

struct ReadBack {
  bool opened = false;
  int width = 0, height = 0;
  AVRational aspect{0, 1};
  std::vector<Decoded> pictures;
};

ReadBack Read(const std::string& path) {
  ReadBack out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  out.opened = true;
  out.width = stream->codecpar->width;
  out.height = stream->codecpar->height;
  out.aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      double seconds = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      Decoded d{std::llround(seconds * 1e9 / double(kFrameNs)), {}};
      if (frame->format == AV_PIX_FMT_0RGB32) {
        for (int y = 0; y < frame->height; ++y) {
          auto* row = reinterpret_cast<const uint32_t*>(frame->data[0] + y * frame->linesize[0]);
          for (int x = 0; x < frame->width; ++x) d.rgb.push_back(row[x] & 0xFFFFFF);
        }
      }
      out.pictures.push_back(std::move(d));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) take();
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  take();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return out;
}

// Records `frames` frames of width x height with a little sound; the file's path.
std::string Record(const test::ScratchDir& dir, const std::string& name, int width, int height,
                   int64_t frames) {
  std::string path = (dir.path / name).string(), error;
  host::VideoRecorder recorder;
  EXPECT_TRUE(recorder.Open(path, kFrameNs, kAudioRate, width, height, error)) << error;
  EXPECT_EQ(recorder.notice(), "");  // every encoding thread asked for runs
  std::vector<int16_t> sound(size_t(2 * kAudioRate / 70), 0);
  for (int64_t n = 0; n < frames; ++n) {
    EXPECT_TRUE(recorder.AddFrame(Frame(width, height, ContentOf(n)).data(), n, error)) << error;
    EXPECT_TRUE(recorder.AddSound(sound, error)) << error;
  }
  EXPECT_TRUE(recorder.Close(error)) << error;
  return path;
}

TEST(VideoRecorder, TheLosslessFileGivesEveryFrameAtItsTimeStamp) {
  test::ScratchDir dir;
  constexpr int64_t kFrames = 45;
  for (auto [width, height] : {std::pair{320, 200}, std::pair{640, 200}}) {
    SCOPED_TRACE(width);
    ReadBack r = Read(Record(dir, "frames.mkv", width, height, kFrames));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.height, height);
    EXPECT_NEAR(av_q2d(r.aspect), 5.0 / 6.0, 1e-3);  // Matroska keeps it as a display size
    // A constant rate: a still frame is a picture of its own too.
    EXPECT_EQ(r.pictures.size(), size_t(kFrames));
    ASSERT_FALSE(r.pictures.empty());
    EXPECT_EQ(r.pictures.front().frame, 0);
    EXPECT_EQ(r.pictures.back().frame, kFrames - 1);  // the last still frame lasts to the end
    size_t shown = 0;
    for (int64_t n = 0; n < kFrames; ++n) {
      while (shown + 1 < r.pictures.size() && r.pictures[shown + 1].frame <= n) ++shown;
      ASSERT_TRUE(r.pictures[shown].rgb == Frame(width, height, ContentOf(n))) << "frame " << n;
    }
  }
}

// The lossy kinds scale the picture to 4:3 at 720 lines by default, whatever the frame's size.
TEST(VideoRecorder, TheLossyKindsScaleAnyFrameSize) {
  test::ScratchDir dir;
  for (const char* name : {"wide.mp4", "wide.webm"}) {
    SCOPED_TRACE(name);
    ReadBack r = Read(Record(dir, name, 640, 200, 10));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 720);
    EXPECT_FALSE(r.pictures.empty());
  }
}

TEST(VideoRecorder, RefusesFramesOfNoSizeOrBeyondAnyDisplay) {
  test::ScratchDir dir;
  for (auto [width, height] : {std::pair{0, 200}, std::pair{320, -1}, std::pair{100000, 200}}) {
    host::VideoRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.Open((dir.path / "x.mkv").string(), kFrameNs, kAudioRate, width, height, error));
    EXPECT_NE(error.find("cannot record"), std::string::npos) << error;
  }
}

}  // namespace
