#include "support/media_reader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace test {

namespace {

// FNV-1a over the visible bytes of every plane.
uint64_t HashPicture(const AVFrame* f) {
  uint64_t h = 1469598103934665603ull;
  const auto format = AVPixelFormat(f->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  for (int plane = 0; plane < 4 && f->data[plane]; ++plane) {
    int bytes = av_image_get_linesize(format, f->width, plane);
    int rows = (plane == 1 || plane == 2) && d ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < bytes; ++x) h = (h ^ f->data[plane][y * f->linesize[plane] + x]) * 1099511628211ull;
  }
  return h;
}

}  // namespace

int DistinctRuns(const std::vector<uint64_t>& hashes) {
  int runs = 0;
  for (size_t i = 0; i < hashes.size(); ++i) runs += i == 0 || hashes[i] != hashes[i - 1];
  return runs;
}

Media Read(const std::filesystem::path& path, bool hashes) {
  Media m;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return m;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return m;
  }
  m.opened = true;
  std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      m.video = p->codec_id;
      m.width = p->width;
      m.height = p->height;
      m.sample_aspect = av_guess_sample_aspect_ratio(format, format->streams[i], nullptr);
      m.frame_rate = format->streams[i]->avg_frame_rate;
      m.colour_matrix = p->color_space;
      m.colour_range = p->color_range;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      m.audio = p->codec_id;
      m.sample_rate = p->sample_rate;
    }
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], p);
    avcodec_open2(decoders[i], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t last_video_pts = AV_NOPTS_VALUE;
  int video_packets = 0;
  auto receive = [&](AVCodecContext* dec, const AVStream* st) {
    while (avcodec_receive_frame(dec, frame) == 0) {
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      ++m.decoded_pictures;
      if (hashes) m.picture_hashes.push_back(HashPicture(frame));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    AVStream* st = format->streams[packet->stream_index];
    AVCodecContext* dec = decoders[packet->stream_index];
    if (avcodec_send_packet(dec, packet) < 0) {
      ++m.failed_packets;
    } else {
      double end = double(packet->pts + packet->duration) * av_q2d(st->time_base);
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        m.video_seconds = std::max(m.video_seconds, end);
        // From one picture to the next, whole frames of the display (Matroska counts in ms;
        // MP4 moves its first picture by the AAC encoder's priming).
        if (last_video_pts != AV_NOPTS_VALUE && ++video_packets > 2) {
          double frames = double(packet->pts - last_video_pts) * av_q2d(st->time_base) * 70.086;
          if (frames < 0.5 || std::abs(frames - std::round(frames)) > 0.08) m.on_display_frames = false;
        }
        last_video_pts = packet->pts;
      } else {
        m.audio_seconds = std::max(m.audio_seconds, end);
      }
      receive(dec, st);
    }
    av_packet_unref(packet);
  }
  // What the decoders still hold.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (decoders[i] && avcodec_send_packet(decoders[i], nullptr) == 0)
      receive(decoders[i], format->streams[i]);
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (auto* d : decoders) avcodec_free_context(&d);
  avformat_close_input(&format);
  return m;
}

}  // namespace test
