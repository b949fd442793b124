#include "host/native/video_recorder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace host {

namespace {

constexpr int kSourceWidth = 320, kSourceHeight = 200;
// 320 x 200 shown on a 4:3 screen: each pixel three wide and 3.6 high.
constexpr int kWidth = 960, kHeight = 720;
// A still picture is sent again this often (frames): the muxer interleaves sound with
// pictures and would otherwise hold the sound back until the picture changes.
constexpr int64_t kLongestHold = 7;
constexpr int kEncoderThreads = 6;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Extension(const std::string& path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

struct Kind {
  const char* muxer;
  const char* video;  // encoder names, tried in order
  const char* video_fallback;
  const char* audio;
  const char* audio_fallback;
  bool lossless;
};

const Kind* KindOf(const std::string& ext) {
  static const Kind mp4{"mp4", "libx264", "h264", "aac", "aac", false};
  static const Kind mkv{"matroska", "ffv1", "ffv1", "flac", "flac", true};
  static const Kind webm{"webm", "libvpx-vp9", "vp9", "libopus", "opus", false};
  if (ext == "mp4") return &mp4;
  if (ext == "mkv") return &mkv;
  if (ext == "webm") return &webm;
  return nullptr;
}

const AVCodec* Encoder(const char* name, const char* fallback) {
  const AVCodec* c = avcodec_find_encoder_by_name(name);
  return c ? c : avcodec_find_encoder_by_name(fallback);
}

// BT.601 in studio range, as players expect of H.264 and VP9 by default.
uint8_t Luma(uint32_t p) {
  int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
  return uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
}
uint8_t ChromaBlue(uint32_t p) {
  int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
  return uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
}
uint8_t ChromaRed(uint32_t p) {
  int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
  return uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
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
  bool lossless = false;
  std::vector<int16_t> pending;  // interleaved stereo not yet a whole encoder frame
  size_t pending_start = 0;
  int64_t audio_samples = 0;
  bool header_written = false;
  std::string path;
  int last_error = 0;  // FFmpeg's code of the failure, 0 when none was given
  // The source column under each output column, and the source row under each output line.
  int column_of[kWidth];
  int row_of[kHeight];

  std::vector<uint32_t> last_rgb;
  int64_t last_sent = -1, last_held = -1;  // frame numbers
  std::vector<uint8_t> y_of, u_of, v_of;   // each source pixel's colour in the encoder's terms

  std::string Reason() const { return last_error ? AvError(last_error) : "the encoder failed"; }

  // The frame in `last_rgb` as number `frame_number`.
  bool Send(int64_t frame_number, std::string& error) {
    if (av_frame_make_writable(picture) < 0) {
      error = "cannot write " + path + ": out of memory";
      return false;
    }
    AVFrame* p = picture;
    const uint32_t* rgb = last_rgb.data();
    if (lossless) {
      for (int y = 0; y < kSourceHeight; ++y)
        std::copy(rgb + y * kSourceWidth, rgb + (y + 1) * kSourceWidth,
                  reinterpret_cast<uint32_t*>(p->data[0] + y * p->linesize[0]));
    } else {
      // Straight from the frame's colours to the encoder's planes, scaled by nearest
      // neighbour: each source pixel is converted once, each output row made once per
      // source row and repeated for the lines it covers.
      const size_t pixels = last_rgb.size();
      y_of.resize(pixels);
      u_of.resize(pixels);
      v_of.resize(pixels);
      uint32_t last = ~0u;
      uint8_t ly = 0, lu = 0, lv = 0;
      for (size_t i = 0; i < pixels; ++i) {
        if (rgb[i] != last) {
          last = rgb[i];
          ly = Luma(last);
          lu = ChromaBlue(last);
          lv = ChromaRed(last);
        }
        y_of[i] = ly;
        u_of[i] = lu;
        v_of[i] = lv;
      }
      for (int y = 0; y < kHeight; ++y) {
        uint8_t* line = p->data[0] + y * p->linesize[0];
        if (y > 0 && row_of[y] == row_of[y - 1]) {
          std::copy(line - p->linesize[0], line - p->linesize[0] + kWidth, line);
          continue;
        }
        const uint8_t* src = y_of.data() + row_of[y] * kSourceWidth;
        for (int x = 0; x < kSourceWidth; ++x) line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = src[x];
      }
      for (int y = 0; y < kHeight / 2; ++y) {
        size_t row = size_t(row_of[2 * y]) * kSourceWidth;
        uint8_t* u = p->data[1] + y * p->linesize[1];
        uint8_t* v = p->data[2] + y * p->linesize[2];
        for (int x = 0; x < kWidth / 2; ++x) {
          u[x] = u_of[row + size_t(column_of[2 * x])];
          v[x] = v_of[row + size_t(column_of[2 * x])];
        }
      }
    }
    p->pts = frame_number;
    last_sent = last_held = frame_number;
    int r = avcodec_send_frame(video, p);
    if (r < 0) last_error = r;
    if (r >= 0 && Drain(video, video_stream)) return true;
    error = "cannot write " + path + ": " + Reason();
    return false;
  }

  bool Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        last_error = r;
        return false;
      }
      // A picture lasts at least one display frame; the muxer takes the true length from the
      // next picture's time when it has it.
      if (codec == video && packet->duration <= 0) packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if ((r = av_interleaved_write_frame(format, packet)) < 0) {
        last_error = r;
        return false;
      }
      // A full disk shows on the output's own state before any call fails.
      if (format->pb && format->pb->error < 0) {
        last_error = format->pb->error;
        return false;
      }
    }
  }

  // One encoder frame of sound from `pending`, in whichever sample layout the encoder takes.
  void FillSound(size_t take, int n) {
    const int16_t* in = pending.data() + pending_start;
    auto fmt = AVSampleFormat(sound->format);
    for (int i = 0; i < n; ++i) {
      bool have = size_t(i) < take;
      int16_t l = have ? in[2 * i] : 0, r = have ? in[2 * i + 1] : 0;
      switch (fmt) {
        case AV_SAMPLE_FMT_FLTP:
          reinterpret_cast<float*>(sound->data[0])[i] = l / 32768.0f;
          reinterpret_cast<float*>(sound->data[1])[i] = r / 32768.0f;
          break;
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float*>(sound->data[0])[2 * i] = l / 32768.0f;
          reinterpret_cast<float*>(sound->data[0])[2 * i + 1] = r / 32768.0f;
          break;
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<int16_t*>(sound->data[0])[i] = l;
          reinterpret_cast<int16_t*>(sound->data[1])[i] = r;
          break;
        default:  // S16
          reinterpret_cast<int16_t*>(sound->data[0])[2 * i] = l;
          reinterpret_cast<int16_t*>(sound->data[0])[2 * i + 1] = r;
          break;
      }
    }
  }

  bool EncodeAudio(bool flush) {
    int n = audio->frame_size > 0 ? audio->frame_size : 1024;
    for (;;) {
      size_t available = (pending.size() - pending_start) / 2;
      if (available < size_t(n) && !(flush && available > 0)) break;
      size_t take = std::min(available, size_t(n));
      // The last frame is shortened rather than padded where the encoder allows it.
      int frame = (take < size_t(n) && (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) ? int(take) : n;
      sound->nb_samples = frame;
      if (av_frame_make_writable(sound) < 0) return false;
      FillSound(take, frame);
      pending_start += take * 2;
      sound->pts = audio_samples;
      audio_samples += frame;
      int r = avcodec_send_frame(audio, sound);
      if (r < 0) {
        last_error = r;
        return false;
      }
      if (!Drain(audio, audio_stream)) return false;
    }
    if (pending_start > 0) {
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pending_start));
      pending_start = 0;
    }
    return true;
  }

  ~State() {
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
  const Kind* kind = KindOf(Extension(path));
  if (!kind) {
    error = "cannot record " + path + ": a video is .mp4, .mkv or .webm";
    return false;
  }
  s.lossless = kind->lossless;
  int r = avformat_alloc_output_context2(&s.format, nullptr, kind->muxer, path.c_str());
  if (r < 0 || !s.format) {
    error = "cannot make a video of " + path + ": " + AvError(r);
    return false;
  }
  const AVCodec* vcodec = Encoder(kind->video, kind->video_fallback);
  const AVCodec* acodec = Encoder(kind->audio, kind->audio_fallback);
  if (!vcodec || !acodec) {
    error = "cannot record " + path + ": this FFmpeg has no " + (vcodec ? kind->audio : kind->video) + " encoder";
    return false;
  }

  s.video_stream = avformat_new_stream(s.format, nullptr);
  s.video = avcodec_alloc_context3(vcodec);
  if (s.lossless) {
    // Every pixel as the DAC made it; the player stretches it to 4:3 (each pixel 5:6).
    s.video->width = kSourceWidth;
    s.video->height = kSourceHeight;
    s.video->pix_fmt = AV_PIX_FMT_0RGB32;
    s.video->sample_aspect_ratio = AVRational{5, 6};
  } else {
    s.video->width = kWidth;
    s.video->height = kHeight;
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->gop_size = 140;
    s.video->bit_rate = 0;
  }
  // The VGA's own rate, 70.09 Hz: one tick of the time base per displayed frame.
  s.video->time_base = AVRational{int(frame_ns / 1000), 1000000};
  s.video->framerate = AVRational{1000000, int(frame_ns / 1000)};
  if (std::string(vcodec->name) == "libx264") {
    av_opt_set(s.video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(s.video->priv_data, "crf", "18", 0);
    // Each encoding thread holds a frame back: a few threads and no look-ahead keep what a
    // cut recording loses to a fraction of a second.
    s.video->thread_count = kEncoderThreads;
    av_opt_set(s.video->priv_data, "x264-params", "sync-lookahead=0:rc-lookahead=0", 0);
  } else if (std::string(vcodec->name) == "libvpx-vp9") {
    av_opt_set(s.video->priv_data, "deadline", "realtime", 0);
    av_opt_set(s.video->priv_data, "cpu-used", "8", 0);
    av_opt_set(s.video->priv_data, "crf", "24", 0);
    av_opt_set(s.video->priv_data, "row-mt", "1", 0);
  } else if (s.lossless) {
    s.video->thread_count = 0;  // FFV1 cuts each frame in slices for as many threads
    av_opt_set(s.video->priv_data, "slices", "4", 0);
  }
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(s.video, vcodec, nullptr)) < 0) {
    error = "cannot record " + path + ": the video encoder would not start: " + AvError(r);
    return false;
  }
  avcodec_parameters_from_context(s.video_stream->codecpar, s.video);
  s.video_stream->time_base = s.video->time_base;
  s.video_stream->sample_aspect_ratio = s.video->sample_aspect_ratio;

  s.audio_stream = avformat_new_stream(s.format, nullptr);
  s.audio = avcodec_alloc_context3(acodec);
  s.audio->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (auto want : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P})
    for (const AVSampleFormat* f = acodec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == want && s.audio->sample_fmt == AV_SAMPLE_FMT_NONE) s.audio->sample_fmt = want;
  if (s.audio->sample_fmt == AV_SAMPLE_FMT_NONE) s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  s.audio->sample_rate = audio_rate;
  if (!s.lossless) s.audio->bit_rate = 192000;
  av_channel_layout_default(&s.audio->ch_layout, 2);
  s.audio->time_base = AVRational{1, audio_rate};
  s.audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(s.audio, acodec, nullptr)) < 0) {
    error = "cannot record " + path + ": the audio encoder would not start: " + AvError(r);
    return false;
  }
  avcodec_parameters_from_context(s.audio_stream->codecpar, s.audio);
  s.audio_stream->time_base = s.audio->time_base;

  s.picture = av_frame_alloc();
  s.picture->format = s.video->pix_fmt;
  s.picture->width = s.video->width;
  s.picture->height = s.video->height;
  av_frame_get_buffer(s.picture, 0);
  s.sound = av_frame_alloc();
  s.sound->format = s.audio->sample_fmt;
  s.sound->sample_rate = audio_rate;
  av_channel_layout_default(&s.sound->ch_layout, 2);
  s.sound->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
  av_frame_get_buffer(s.sound, 0);
  s.packet = av_packet_alloc();
  for (int x = 0; x < kWidth; ++x) s.column_of[x] = x * kSourceWidth / kWidth;
  for (int y = 0; y < kHeight; ++y) s.row_of[y] = y * kSourceHeight / kHeight;

  if (!(s.format->oformat->flags & AVFMT_NOFILE) &&
      (r = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = "cannot write " + path + ": " + AvError(r);
    return false;
  }
  AVDictionary* muxer_options = nullptr;
  // Fragments from the start: every keyframe closes one, so a cut file plays to the last.
  if (std::string(kind->muxer) == "mp4") {
    av_dict_set(&muxer_options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set(&muxer_options, "frag_duration", "500000", 0);  // and at least twice a second
  }
  s.format->flush_packets = 1;  // what is written reaches the file, not a buffer a kill would lose
  r = avformat_write_header(s.format, &muxer_options);
  av_dict_free(&muxer_options);
  if (r < 0) {
    error = "cannot start " + path + ": " + AvError(r);
    return false;
  }
  s.header_written = true;
  return true;
}

bool VideoRecorder::AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  const size_t pixels = size_t(kSourceWidth) * kSourceHeight;
  // Much of the show holds still: a frame like the last is not encoded again for a while, the
  // last one simply lasts longer (the time stamps say so). A lossless recording keeps every
  // frame, for stepping through them.
  if (!s.lossless && s.last_sent >= 0 && frame_number - s.last_sent < kLongestHold &&
      std::equal(rgb, rgb + pixels, s.last_rgb.begin())) {
    s.last_held = frame_number;
    return true;
  }
  s.last_rgb.assign(rgb, rgb + pixels);
  return s.Send(frame_number, error);
}

bool VideoRecorder::AddSound(const std::vector<int16_t>& interleaved, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  s.pending.insert(s.pending.end(), interleaved.begin(), interleaved.end());
  if (s.EncodeAudio(false)) return true;
  error = "cannot write " + s.path + ": " + s.Reason();
  return false;
}

bool VideoRecorder::Close(std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  // The last frame held still to the end: sent once more so the video lasts as long.
  std::string ignored;
  bool ok = s.last_held <= s.last_sent || s.Send(s.last_held, ignored);
  ok = s.EncodeAudio(true) && ok;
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

extern "C" host::VideoFile* ZephorOpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                            std::string& error) {
  auto recorder = std::make_unique<host::VideoRecorder>();
  if (!recorder->Open(path, frame_ns, audio_rate, error)) return nullptr;
  return recorder.release();
}
