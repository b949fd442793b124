#include "host/native/video_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {
// 320 x 200 shown on a 4:3 screen: each pixel three wide and 3.6 high.
constexpr int kWidth = 960, kHeight = 720;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}
}  // namespace

struct VideoRecorder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  std::vector<uint32_t> scaled = std::vector<uint32_t>(size_t(kWidth) * kHeight);
  std::vector<float> pending[2];
  int64_t audio_samples = 0;
  bool header_written = false;
  std::string path;
  int last_error = 0;  // FFmpeg's code of the failure, 0 when none was given

  std::string Reason() const { return last_error ? AvError(last_error) : "the encoder failed"; }

  bool Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        last_error = r;
        return false;
      }
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if ((r = av_interleaved_write_frame(format, packet)) < 0) {
        last_error = r;
        return false;
      }
    }
  }

  bool EncodeAudio(bool flush) {
    int n = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (pending[0].size() >= size_t(n) || (flush && !pending[0].empty())) {
      int take = std::min<int>(n, int(pending[0].size()));
      sound->nb_samples = n;
      if (av_frame_make_writable(sound) < 0) return false;
      for (int ch = 0; ch < 2; ++ch) {
        float* out = reinterpret_cast<float*>(sound->data[ch]);
        std::copy(pending[ch].begin(), pending[ch].begin() + take, out);
        std::fill(out + take, out + n, 0.0f);
        pending[ch].erase(pending[ch].begin(), pending[ch].begin() + take);
      }
      sound->pts = audio_samples;
      audio_samples += n;
      if (avcodec_send_frame(audio, sound) < 0 || !Drain(audio, audio_stream)) return false;
    }
    return true;
  }

  ~State() {
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (!(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() = default;
bool VideoRecorder::is_open() const { return s_ && s_->header_written; }

bool VideoRecorder::Open(const std::string& path, int64_t frame_ns, int audio_rate, std::string& error) {
  av_log_set_level(AV_LOG_ERROR);  // our own progress line is enough
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.path = path;
  int r = avformat_alloc_output_context2(&s.format, nullptr, nullptr, path.c_str());
  if (r < 0 || !s.format) r = avformat_alloc_output_context2(&s.format, nullptr, "mp4", path.c_str());
  if (r < 0 || !s.format) {
    error = "cannot make a video of " + path + ": " + AvError(r);
    return false;
  }
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!vcodec) vcodec = avcodec_find_encoder(s.format->oformat->video_codec);
  const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!acodec) acodec = avcodec_find_encoder(s.format->oformat->audio_codec);
  if (!vcodec || !acodec) {
    error = "no video or audio encoder available";
    return false;
  }

  s.video_stream = avformat_new_stream(s.format, nullptr);
  s.video = avcodec_alloc_context3(vcodec);
  s.video->width = kWidth;
  s.video->height = kHeight;
  s.video->pix_fmt = AV_PIX_FMT_YUV420P;
  // The VGA's own rate, 70.09 Hz: one tick of the time base per displayed frame.
  s.video->time_base = AVRational{int(frame_ns / 1000), 1000000};
  s.video->framerate = AVRational{1000000, int(frame_ns / 1000)};
  s.video->gop_size = 140;
  av_opt_set(s.video->priv_data, "preset", "veryfast", 0);
  av_opt_set(s.video->priv_data, "crf", "18", 0);
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(s.video, vcodec, nullptr)) < 0) {
    error = "cannot open the video encoder: " + AvError(r);
    return false;
  }
  avcodec_parameters_from_context(s.video_stream->codecpar, s.video);
  s.video_stream->time_base = s.video->time_base;

  s.audio_stream = avformat_new_stream(s.format, nullptr);
  s.audio = avcodec_alloc_context3(acodec);
  s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  s.audio->sample_rate = audio_rate;
  s.audio->bit_rate = 192000;
  av_channel_layout_default(&s.audio->ch_layout, 2);
  s.audio->time_base = AVRational{1, audio_rate};
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(s.audio, acodec, nullptr)) < 0) {
    error = "cannot open the audio encoder: " + AvError(r);
    return false;
  }
  avcodec_parameters_from_context(s.audio_stream->codecpar, s.audio);
  s.audio_stream->time_base = s.audio->time_base;

  s.picture = av_frame_alloc();
  s.picture->format = AV_PIX_FMT_YUV420P;
  s.picture->width = kWidth;
  s.picture->height = kHeight;
  av_frame_get_buffer(s.picture, 0);
  s.sound = av_frame_alloc();
  s.sound->format = AV_SAMPLE_FMT_FLTP;
  s.sound->sample_rate = audio_rate;
  av_channel_layout_default(&s.sound->ch_layout, 2);
  s.sound->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
  av_frame_get_buffer(s.sound, 0);
  s.packet = av_packet_alloc();
  s.sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB32, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                         SWS_POINT, nullptr, nullptr, nullptr);

  if (!(s.format->oformat->flags & AVFMT_NOFILE) &&
      (r = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = "cannot write " + path + ": " + AvError(r);
    return false;
  }
  if ((r = avformat_write_header(s.format, nullptr)) < 0) {
    error = "cannot start " + path + ": " + AvError(r);
    return false;
  }
  s.header_written = true;
  return true;
}

bool VideoRecorder::AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  // Nearest-neighbour scaling keeps the pixels sharp; rows come out 3 or 4 lines high.
  for (int y = 0; y < kHeight; ++y) {
    const uint32_t* src = rgb + size_t(y * 200 / kHeight) * 320;
    uint32_t* dst = s.scaled.data() + size_t(y) * kWidth;
    for (int x = 0; x < kWidth; ++x) dst[x] = src[x / 3] | 0xFF000000u;
  }
  if (av_frame_make_writable(s.picture) < 0) return false;
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(s.scaled.data())};
  int strides[1] = {kWidth * 4};
  sws_scale(s.sws, planes, strides, 0, kHeight, s.picture->data, s.picture->linesize);
  s.picture->pts = frame_number;
  if (avcodec_send_frame(s.video, s.picture) >= 0 && s.Drain(s.video, s.video_stream)) return true;
  error = "cannot write " + s.path + ": " + s.Reason();
  return false;
}

bool VideoRecorder::AddSound(const std::vector<int16_t>& interleaved, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    s.pending[0].push_back(interleaved[i] / 32768.0f);
    s.pending[1].push_back(interleaved[i + 1] / 32768.0f);
  }
  if (s.EncodeAudio(false)) return true;
  error = "cannot write " + s.path + ": " + s.Reason();
  return false;
}

bool VideoRecorder::Close(std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  bool ok = s.EncodeAudio(true);
  avcodec_send_frame(s.video, nullptr);
  ok = s.Drain(s.video, s.video_stream) && ok;
  avcodec_send_frame(s.audio, nullptr);
  ok = s.Drain(s.audio, s.audio_stream) && ok;
  int r = av_write_trailer(s.format);
  if (r >= 0 && !(s.format->oformat->flags & AVFMT_NOFILE)) r = avio_closep(&s.format->pb);
  if (r < 0) s.last_error = r;
  s.header_written = false;
  if (!ok || r < 0) {
    error = "cannot finish " + s.path + ": " + s.Reason();
    s_.reset();
    return false;
  }
  s_.reset();
  return true;
}

}  // namespace host
