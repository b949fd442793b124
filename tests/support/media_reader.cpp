/*
 * Opens a media file with FFmpeg, decodes it, and reduces it to numbers a test can compare. Read
 * gives every stream a decoder of its own and notes stream properties, end times and, on request,
 * a hash of each picture. MeanColourAt decodes just the video stream and keeps the colour of the
 * latest picture not after the asked time. Both send a packet, then take out the frames that are
 * ready; a null packet at the end of the file makes a decoder give up the pictures it still holds.
 */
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
    // The row's length without padding. Rows lie f->linesize apart, and hashing the padding
    // between them could make equal pictures differ.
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
  // A, A, B, A gives 3: a picture that comes back after another counts again. An empty list gives
  // 0.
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
  // Empties the decoder after each packet, so that it can accept the next one. Audio frames are
  // decoded and dropped; just pictures are counted.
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
        // Packets can come in decoding order, so the largest end is kept, not the last.
        m.video_seconds = std::max(m.video_seconds, end);
        // From one picture to the next, whole frames of the display (Matroska counts in ms;
        // MP4 moves its first picture by the AAC encoder's priming).
        if (last_video_pts != AV_NOPTS_VALUE && ++video_packets > 2) {
          // The first two gaps are skipped, so checking starts with the fourth video packet the
          // decoder accepted. A gap of 14 ms is 0.98 frames and passes; 16 ms is 1.12 and fails,
          // being more than 0.08 from a whole number. Rounding to milliseconds alone moves a gap
          // by up to 0.07. A gap under half a frame, or a negative one, fails too.
          double frames = double(packet->pts - last_video_pts) * av_q2d(st->time_base) * 70.086;
          if (frames < 0.5 || std::abs(frames - std::round(frames)) > 0.08) m.on_display_frames = false;
        }
        last_video_pts = packet->pts;
      } else {
        m.audio_seconds = std::max(m.audio_seconds, end);
      }
      receive(dec, st);
    }
    // The packet is reused, so its data must be released each time round, also after a failed
    // send.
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

namespace {

// The mean of each plane's samples.
void PlaneMeans(const AVFrame* f, double means[3]) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
  for (int plane = 0; plane < 3; ++plane) {
    int w = plane ? AV_CEIL_RSHIFT(f->width, d->log2_chroma_w) : f->width;
    int h = plane ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
    double sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) sum += f->data[plane][y * f->linesize[plane] + x];
    means[plane] = sum / (double(w) * h);
  }
}

bool MeanColour(const AVFrame* f, double rgb[3]) {
  const auto format = AVPixelFormat(f->format);
  if (format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_0RGB32) {
    const int step = format == AV_PIX_FMT_RGB24 ? 3 : 4;
    // 0RGB32 is a native-endian word: bytes B, G, R, 0 on a little-endian machine.
    const int at[3] = {format == AV_PIX_FMT_RGB24 ? 0 : 2, 1, format == AV_PIX_FMT_RGB24 ? 2 : 0};
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) sum += f->data[0][y * f->linesize[0] + x * step + at[c]];
      rgb[c] = sum / (double(f->width) * f->height);
    }
    return true;
  }
  double m[3];
  PlaneMeans(f, m);
  if (format == AV_PIX_FMT_GBRP) {
    // GBRP keeps green in plane 0, blue in 1 and red in 2.
    rgb[0] = m[2];
    rgb[1] = m[0];
    rgb[2] = m[1];
    return true;
  }
  if (format != AV_PIX_FMT_YUV420P) return false;
  // The conversion is affine: the mean's colour is the colours' mean.
  const bool hd = f->colorspace == AVCOL_SPC_BT709;
  const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
  const bool full = f->color_range == AVCOL_RANGE_JPEG;
  // Studio range puts black at 16 and white at 235, so 235 gives (235 - 16) / 219 = 1. Chroma is
  // centred on 128 in both ranges.
  const double y = full ? m[0] / 255 : (m[0] - 16) / 219;
  const double u = full ? (m[1] - 128) / 255 : (m[1] - 128) / 224,
               v = full ? (m[2] - 128) / 255 : (m[2] - 128) / 224;
  const double r = y + 2 * (1 - kr) * v, b = y + 2 * (1 - kb) * u;
  // Solves y = kr r + kg g + kb b for green. With both chroma means at 128, u and v are 0 and all
  // three colours equal y.
  const double g = (y - kr * r - kb * b) / kg;
  rgb[0] = r * 255;
  rgb[1] = g * 255;
  rgb[2] = b * 255;
  return true;
}

}  // namespace

bool MeanColourAt(const std::filesystem::path& path, double seconds, double rgb[3]) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
  avformat_find_stream_info(format, nullptr);
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  bool found = false;
  if (index >= 0) {
    AVStream* st = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool past = false;
    auto take = [&] {
      while (!past && avcodec_receive_frame(dec, frame) == 0) {
        // Times count from the stream's start, so a first picture with an offset is still at 0.
        int64_t t = frame->best_effort_timestamp;
        double at =
            t == AV_NOPTS_VALUE
                ? 0
                : double(t - (st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time)) * av_q2d(st->time_base);
        // A later picture ends the search with rgb still holding the one before: with pictures at
        // 0, 0.5 and 1.0, asking for 0.7 gives the one at 0.5. The first picture is taken whatever
        // its time, and a time beyond the end gives the last.
        if (found && at > seconds) {
          past = true;
          break;
        }
        found = MeanColour(frame, rgb);
      }
    };
    while (!past && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(dec, packet) >= 0) take();
      av_packet_unref(packet);
    }
    if (!past && avcodec_send_packet(dec, nullptr) == 0) take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
  }
  avformat_close_input(&format);
  return found;
}

}  // namespace test
