#include "host/native/video_recorder.h"

#include <algorithm>
#include <cstdio>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace host {

// A kind of video file: its muxer and encoders.
struct VideoKind {
  const char* muxer;
  const char* video;  // encoder names, tried in order
  const char* video_fallback;
  const char* audio;
  const char* audio_fallback;
  bool lossless;
};

namespace {

// The VGA's pixels are shown 5:6 (320 x 200 fills a 4:3 screen): the lossy kinds scale each
// three wide and 3.6 high, the lossless one keeps them and marks their shape.
constexpr int kScaleX = 3;
constexpr int kScaleYTimes5 = 18;
constexpr AVRational kPixelShape{5, 6};
// A still picture is sent again this often (frames): the muxer interleaves sound with
// pictures and would otherwise hold the sound back until the picture changes.
constexpr int64_t kLongestHold = 7;
constexpr int kEncoderThreads = 6;
// FFV1 cuts a frame into slices that its threads encode side by side; slices need its
// version 3.
constexpr int kFfv1Slices = 6, kFfv1Version = 3;
// Frames beyond this on a side are refused: no display makes them, and sizes stay in int.
constexpr int kLargestSide = 4096;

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

const VideoKind* KindOf(const std::string& ext) {
  static const VideoKind mp4{"mp4", "libx264", "h264", "aac", "aac", false};
  static const VideoKind mkv{"matroska", "ffv1", "ffv1", "flac", "flac", true};
  static const VideoKind webm{"webm", "libvpx-vp9", "vp9", "libopus", "opus", false};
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
  const VideoKind* kind = nullptr;
  int source_width = 0, source_height = 0;
  int width = 0, height = 0;     // of the encoded picture
  std::vector<int16_t> pending;  // interleaved stereo not yet a whole encoder frame
  size_t pending_start = 0;
  int64_t audio_samples = 0;
  bool header_written = false;
  std::string path;
  std::string notice;  // told once the recording runs
  int last_error = 0;  // FFmpeg's code of the failure, 0 when none was given
  // The source column under each output column, and the source row under each output line.
  std::vector<int> column_of, row_of;

  std::vector<uint32_t> last_rgb;
  bool converted = false;                  // the encoder's picture holds last_rgb
  int64_t last_sent = -1, last_held = -1;  // frame numbers
  std::vector<uint8_t> y_of, u_of, v_of;   // each source pixel's colour in the encoder's terms

  bool lossless() const { return kind->lossless; }
  std::string Reason() const { return last_error ? AvError(last_error) : "the encoder failed"; }

  // Each step of the opening: false with `error` set when it fails.
  bool OpenContainer(std::string& error);
  bool AddVideoStream(int64_t frame_ns, std::string& error);
  bool AddAudioStream(int audio_rate, std::string& error);
  bool MakeFrames(int audio_rate, std::string& error);
  bool WriteHeader(std::string& error);

  bool SetEncoderOptions(const AVCodec* codec, std::string& error);
  void NoteThreads();

  void ConvertPicture();
  bool Send(int64_t frame_number, std::string& error);
  bool Drain(AVCodecContext* codec, AVStream* stream);
  void FillSound(size_t take, int n);
  bool EncodeAudio(bool flush);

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

bool VideoRecorder::State::OpenContainer(std::string& error) {
  int r = avformat_alloc_output_context2(&format, nullptr, kind->muxer, path.c_str());
  if (r < 0 || !format) {
    error = "cannot make a video of " + path + ": " + AvError(r);
    return false;
  }
  if (!(format->oformat->flags & AVFMT_NOFILE) &&
      (r = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = "cannot write " + path + ": " + AvError(r);
    return false;
  }
  return true;
}

// Each option is one the encoder has: a failure is a fault of ours, told as such.
bool VideoRecorder::State::SetEncoderOptions(const AVCodec* codec, std::string& error) {
  std::vector<std::pair<const char*, const char*>> options;
  std::string name = codec->name;
  if (name == "libx264") {
    // Each encoding thread holds a frame back: a few threads and no look-ahead keep what a
    // cut recording loses to a fraction of a second.
    options = {{"preset", "ultrafast"}, {"crf", "18"}, {"x264-params", "sync-lookahead=0:rc-lookahead=0"}};
  } else if (name == "libvpx-vp9") {
    // Real-time settings, rows encoded in parallel, and the picture in two tile columns
    // (a tile is at least 256 pixels wide) so that threads have columns to share.
    options = {{"deadline", "realtime"}, {"cpu-used", "8"},     {"crf", "24"},
               {"row-mt", "1"},          {"tile-columns", "1"}, {"lag-in-frames", "0"}};
  }
  for (const auto& [option, value] : options) {
    int r = av_opt_set(video->priv_data, option, value, 0);
    if (r < 0) {
      error = "cannot record " + path + ": the " + name + " encoder would not take " + option + "=" + value +
              ": " + AvError(r);
      return false;
    }
  }
  return true;
}

// Encoders that run threads of their own say nothing of them; libavcodec's own threading
// says how many it started.
void VideoRecorder::State::NoteThreads() {
  if (!(video->codec->capabilities & (AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_FRAME_THREADS))) return;
  int running = video->active_thread_type ? video->thread_count : 1;
  if (running < kEncoderThreads)
    notice = "recording " + path + " on " + std::to_string(running) + " of " +
             std::to_string(kEncoderThreads) + " encoding threads";
}

bool VideoRecorder::State::AddVideoStream(int64_t frame_ns, std::string& error) {
  const AVCodec* codec = Encoder(kind->video, kind->video_fallback);
  if (!codec) {
    error = "cannot record " + path + ": this FFmpeg has no " + kind->video + " encoder";
    return false;
  }
  video_stream = avformat_new_stream(format, nullptr);
  video = avcodec_alloc_context3(codec);
  if (!video_stream || !video) {
    error = "cannot record " + path + ": out of memory";
    return false;
  }
  if (lossless()) {
    // Every pixel as the DAC made it; the player gives each its shape.
    width = source_width;
    height = source_height;
    video->pix_fmt = AV_PIX_FMT_0RGB32;
    video->sample_aspect_ratio = kPixelShape;
    video->level = kFfv1Version;
    video->slices = kFfv1Slices;
    video->thread_type = FF_THREAD_SLICE;
  } else {
    width = source_width * kScaleX;
    height = (source_height * kScaleYTimes5 / 5 + 1) & ~1;  // 4:2:0 takes even sizes
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = 140;
    video->bit_rate = 0;
  }
  video->width = width;
  video->height = height;
  video->thread_count = kEncoderThreads;
  // The VGA's own rate, 70.09 Hz: one tick of the time base per displayed frame. A frame
  // lasts until the next one's time: still pictures are held, not sent again.
  video->time_base = AVRational{int(frame_ns / 1000), 1000000};
  video->framerate = AVRational{1000000, int(frame_ns / 1000)};
  if (!SetEncoderOptions(codec, error)) return false;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(video, codec, nullptr);
  if (r >= 0) r = avcodec_parameters_from_context(video_stream->codecpar, video);
  if (r < 0) {
    error = "cannot record " + path + ": the video encoder would not start: " + AvError(r);
    return false;
  }
  NoteThreads();
  video_stream->time_base = video->time_base;
  video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
  column_of.resize(size_t(width));
  row_of.resize(size_t(height));
  for (int x = 0; x < width; ++x) column_of[size_t(x)] = x * source_width / width;
  for (int y = 0; y < height; ++y) row_of[size_t(y)] = y * source_height / height;
  return true;
}

bool VideoRecorder::State::AddAudioStream(int audio_rate, std::string& error) {
  const AVCodec* codec = Encoder(kind->audio, kind->audio_fallback);
  if (!codec) {
    error = "cannot record " + path + ": this FFmpeg has no " + kind->audio + " encoder";
    return false;
  }
  audio_stream = avformat_new_stream(format, nullptr);
  audio = avcodec_alloc_context3(codec);
  if (!audio_stream || !audio) {
    error = "cannot record " + path + ": out of memory";
    return false;
  }
  audio->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (auto want : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P})
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == want && audio->sample_fmt == AV_SAMPLE_FMT_NONE) audio->sample_fmt = want;
  if (audio->sample_fmt == AV_SAMPLE_FMT_NONE) audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio->sample_rate = audio_rate;
  if (!lossless()) audio->bit_rate = 192000;
  av_channel_layout_default(&audio->ch_layout, 2);
  audio->time_base = AVRational{1, audio_rate};
  audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = 0;
  // FFmpeg's own AAC encoder searches its quantisers at length by default, on the thread
  // that runs the show; at 192 kbit/s its fast search is as good to the ear.
  if (std::string(codec->name) == "aac" && (r = av_opt_set(audio->priv_data, "aac_coder", "fast", 0)) < 0) {
    error = "cannot record " + path + ": the aac encoder would not take aac_coder=fast: " + AvError(r);
    return false;
  }
  r = avcodec_open2(audio, codec, nullptr);
  if (r >= 0) r = avcodec_parameters_from_context(audio_stream->codecpar, audio);
  if (r < 0) {
    error = "cannot record " + path + ": the audio encoder would not start: " + AvError(r);
    return false;
  }
  audio_stream->time_base = audio->time_base;
  return true;
}

bool VideoRecorder::State::MakeFrames(int audio_rate, std::string& error) {
  picture = av_frame_alloc();
  sound = av_frame_alloc();
  packet = av_packet_alloc();
  if (!picture || !sound || !packet) {
    error = "cannot record " + path + ": out of memory";
    return false;
  }
  picture->format = video->pix_fmt;
  picture->width = width;
  picture->height = height;
  sound->format = audio->sample_fmt;
  sound->sample_rate = audio_rate;
  av_channel_layout_default(&sound->ch_layout, 2);
  sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 1024;
  int r = av_frame_get_buffer(picture, 0);
  if (r >= 0) r = av_frame_get_buffer(sound, 0);
  if (r < 0) {
    error = "cannot record " + path + ": " + AvError(r);
    return false;
  }
  return true;
}

bool VideoRecorder::State::WriteHeader(std::string& error) {
  AVDictionary* muxer_options = nullptr;
  int r = 0;
  // Fragments from the start: every keyframe closes one, so a cut file plays to the last.
  if (std::string(kind->muxer) == "mp4") {
    r = av_dict_set(&muxer_options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    if (r >= 0) r = av_dict_set(&muxer_options, "frag_duration", "500000", 0);  // and at least twice a second
  }
  format->flush_packets = 1;  // what is written reaches the file, not a buffer a kill would lose
  if (r >= 0) r = avformat_write_header(format, &muxer_options);
  av_dict_free(&muxer_options);
  // The header reaches the file now: a disk that cannot take it fails the start, not the end.
  if (r >= 0 && format->pb) {
    avio_flush(format->pb);
    if (format->pb->error < 0) r = format->pb->error;
  }
  if (r < 0) {
    error = "cannot start " + path + ": " + AvError(r);
    return false;
  }
  header_written = true;
  return true;
}

// The frame in `last_rgb` into the encoder's picture.
void VideoRecorder::State::ConvertPicture() {
  AVFrame* p = picture;
  const uint32_t* rgb = last_rgb.data();
  if (lossless()) {
    for (int y = 0; y < source_height; ++y)
      std::copy(rgb + y * source_width, rgb + (y + 1) * source_width,
                reinterpret_cast<uint32_t*>(p->data[0] + y * p->linesize[0]));
    return;
  }
  // Straight from the frame's colours to the encoder's planes, scaled by nearest neighbour:
  // each source pixel is converted once, each output row made once per source row and
  // repeated for the lines it covers.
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
  for (int y = 0; y < height; ++y) {
    uint8_t* line = p->data[0] + y * p->linesize[0];
    if (y > 0 && row_of[size_t(y)] == row_of[size_t(y) - 1]) {
      std::copy(line - p->linesize[0], line - p->linesize[0] + width, line);
      continue;
    }
    const uint8_t* src = y_of.data() + row_of[size_t(y)] * source_width;
    for (int x = 0; x < source_width; ++x)
      for (int i = 0; i < kScaleX; ++i) line[kScaleX * x + i] = src[x];
  }
  for (int y = 0; y < height / 2; ++y) {
    size_t row = size_t(row_of[size_t(2 * y)]) * size_t(source_width);
    uint8_t* u = p->data[1] + y * p->linesize[1];
    uint8_t* v = p->data[2] + y * p->linesize[2];
    for (int x = 0; x < width / 2; ++x) {
      u[x] = u_of[row + size_t(column_of[size_t(2 * x)])];
      v[x] = v_of[row + size_t(column_of[size_t(2 * x)])];
    }
  }
}

// The frame in `last_rgb` as number `frame_number`.
bool VideoRecorder::State::Send(int64_t frame_number, std::string& error) {
  if (int r = av_frame_make_writable(picture); r < 0) {
    error = "cannot write " + path + ": " + AvError(r);
    return false;
  }
  // A still frame sent again is in the picture already: making it writable keeps its data.
  if (!converted) ConvertPicture();
  converted = true;
  picture->pts = frame_number;
  last_sent = last_held = frame_number;
  int r = avcodec_send_frame(video, picture);
  if (r < 0) last_error = r;
  if (r >= 0 && Drain(video, video_stream)) return true;
  error = "cannot write " + path + ": " + Reason();
  return false;
}

bool VideoRecorder::State::Drain(AVCodecContext* codec, AVStream* stream) {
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
void VideoRecorder::State::FillSound(size_t take, int n) {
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

bool VideoRecorder::State::EncodeAudio(bool flush) {
  int n = audio->frame_size > 0 ? audio->frame_size : 1024;
  for (;;) {
    size_t available = (pending.size() - pending_start) / 2;
    if (available < size_t(n) && !(flush && available > 0)) break;
    size_t take = std::min(available, size_t(n));
    // The last frame is shortened rather than padded where the encoder allows it.
    int frame =
        (take < size_t(n) && (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) ? int(take) : n;
    sound->nb_samples = frame;
    if (int r = av_frame_make_writable(sound); r < 0) {
      last_error = r;
      return false;
    }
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

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() = default;
bool VideoRecorder::is_open() const { return s_ && s_->header_written; }
const std::string& VideoRecorder::notice() const {
  static const std::string none;
  return s_ ? s_->notice : none;
}

bool VideoRecorder::Open(const std::string& path, int64_t frame_ns, int audio_rate, int width, int height,
                         std::string& error) {
  av_log_set_level(AV_LOG_ERROR);  // our own progress line is enough
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.path = path;
  s.kind = KindOf(Extension(path));
  if (!s.kind) {
    error = "cannot record " + path + ": a video is .mp4, .mkv or .webm";
    return false;
  }
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
    error =
        "cannot record " + path + ": a frame of " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  s.source_width = width;
  s.source_height = height;
  return s.OpenContainer(error) && s.AddVideoStream(frame_ns, error) && s.AddAudioStream(audio_rate, error) &&
         s.MakeFrames(audio_rate, error) && s.WriteHeader(error);
}

bool VideoRecorder::AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  const size_t pixels = size_t(s.source_width) * size_t(s.source_height);
  // Much of the show holds still: a frame like the last is not encoded again for a while, the
  // last one simply lasts longer (the time stamps say so).
  bool same = s.last_sent >= 0 && std::equal(rgb, rgb + pixels, s.last_rgb.begin());
  if (same && frame_number - s.last_sent < kLongestHold) {
    s.last_held = frame_number;
    return true;
  }
  if (!same) {
    s.last_rgb.assign(rgb, rgb + pixels);
    s.converted = false;
  }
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
  for (auto [codec, stream] : {std::pair{s.video, s.video_stream}, std::pair{s.audio, s.audio_stream}}) {
    int r = avcodec_send_frame(codec, nullptr);  // the end: the encoder gives what it holds
    if (r < 0) s.last_error = r;
    ok = r >= 0 && s.Drain(codec, stream) && ok;
  }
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

namespace {

host::VideoFile* OpenVideo(const std::string& path, int64_t frame_ns, int audio_rate, int width, int height,
                           std::string& error) {
  auto recorder = std::make_unique<host::VideoRecorder>();
  if (!recorder->Open(path, frame_ns, audio_rate, width, height, error)) return nullptr;
  // The host has no channel for a notice on success: the recorder tells it itself.
  if (!recorder->notice().empty()) std::fprintf(stderr, "%s\n", recorder->notice().c_str());
  return recorder.release();
}

}  // namespace

extern "C" host::VideoFile* ZephorOpenVideoSized(const std::string& path, int64_t frame_ns, int audio_rate,
                                                 int width, int height, std::string& error) {
  return OpenVideo(path, frame_ns, audio_rate, width, height, error);
}
