#include "host/native/video_recorder.h"

#include "host/native/box_scaler.h"

#include <algorithm>
#include <cmath>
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

// The VGA's pixels are shown 5:6 (320 x 200 fills a 4:3 screen): the video's 4:3 picture is
// its lines times 4/3 wide; the VGA's own pixels are kept and marked with their shape.
constexpr AVRational kPixelShape{5, 6};
constexpr int kDefaultLines = 720;
constexpr int kEncoderThreads = 6;
// FFV1 cuts a frame into slices that its threads encode side by side; slices need its
// version 3.
constexpr int kFfv1Slices = 6, kFfv1Version = 3;
// Frames beyond this on a side are refused: no display makes them, and sizes stay in int.
constexpr int kLargestSide = 8192;
constexpr int kKeyframeSeconds = 2;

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

// BT.709 in studio range, the matrix and range written into the stream: what players assume
// of HD video anyway, and what a player that reads the tags uses at any size.
struct Bt709 {
  int32_t y[3][256], u[3][256], v[3][256];  // each channel's part, in 1/65536 of a level
  Bt709() {
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const double luma[3] = {kr, kg, kb};
    const double blue[3] = {-kr / (2 * (1 - kb)), -kg / (2 * (1 - kb)), 0.5};
    const double red[3] = {0.5, -kg / (2 * (1 - kr)), -kb / (2 * (1 - kr))};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) {
        y[c][i] = int32_t(std::lround(luma[c] * 219.0 / 255.0 * i * 65536));
        u[c][i] = int32_t(std::lround(blue[c] * 224.0 / 255.0 * i * 65536));
        v[c][i] = int32_t(std::lround(red[c] * 224.0 / 255.0 * i * 65536));
      }
  }
  void Convert(uint32_t p, uint8_t& ly, uint8_t& lu, uint8_t& lv) const {
    int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
    ly = uint8_t((y[0][r] + y[1][g] + y[2][b] + (16 << 16) + 32768) >> 16);
    lu = uint8_t((u[0][r] + u[1][g] + u[2][b] + (128 << 16) + 32768) >> 16);
    lv = uint8_t((v[0][r] + v[1][g] + v[2][b] + (128 << 16) + 32768) >> 16);
  }
};

void TagColours(AVCodecContext* c, bool rgb) {
  c->color_primaries = AVCOL_PRI_BT709;  // the VGA's DAC drove sRGB-like monitors
  c->color_trc = rgb ? AVCOL_TRC_IEC61966_2_1 : AVCOL_TRC_BT709;
  c->colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
  c->color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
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
  VideoSettings settings;
  int64_t frame_ns = 0;  // the display's frame period
  int source_width = 0, source_height = 0;
  int width = 0, height = 0;     // of the encoded picture
  std::vector<int16_t> pending;  // interleaved stereo not yet a whole encoder frame
  size_t pending_start = 0;
  int64_t audio_samples = 0;
  bool header_written = false;
  std::string path;
  std::string notice;  // told once the recording runs
  int last_error = 0;  // FFmpeg's code of the failure, 0 when none was given

  std::vector<uint32_t> last_rgb;
  bool have_picture = false;
  bool converted = false;   // the encoder's picture holds last_rgb
  int64_t next_output = 0;  // the next video frame to send
  // The source's planes (each pixel's Y, U and V, or R, G and B), their scalers, and the
  // scaled colours of the lossless kind.
  std::vector<uint8_t> planes[3], scaled[3];
  std::unique_ptr<BoxScaler> luma_scaler, chroma_scaler;

  bool packed_rgb() const { return lossless() && width == source_width && height == source_height; }
  // The first video frame whose moment falls at or after the display's frame `n`.
  int64_t OutputFrameAt(int64_t n) const {
    if (settings.fps == 0) return n;
    const int64_t at = n * frame_ns * settings.fps;
    return (at + pc_second - 1) / pc_second;
  }
  static constexpr int64_t pc_second = 1000000000;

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
  void SizePicture();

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
  SizePicture();
  if (lossless()) {
    // Every pixel as the DAC made it (or as the scaler made it); the player gives each its
    // shape.
    video->pix_fmt = AV_PIX_FMT_0RGB32;
    video->level = kFfv1Version;
    video->slices = kFfv1Slices;
    video->thread_type = FF_THREAD_SLICE;
  } else {
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->bit_rate = 0;
  }
  TagColours(video, lossless());
  video->width = width;
  video->height = height;
  video->thread_count = kEncoderThreads;
  video->flags |= AV_CODEC_FLAG_BITEXACT;
  // A constant rate, as the stream says: the VGA's own 70.09 Hz, one tick of the time base
  // per retrace, or the rate asked for. Every frame is sent, a still one too: a re-encode
  // at the stream's rate keeps every picture, and the encoders make a still frame cheap.
  video->time_base = settings.fps ? AVRational{1, settings.fps} : AVRational{int(frame_ns / 1000), 1000000};
  video->framerate = av_inv_q(video->time_base);
  video->gop_size = kKeyframeSeconds * int(std::lround(av_q2d(video->framerate)));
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
  video_stream->avg_frame_rate = video->framerate;
  video_stream->r_frame_rate = video->framerate;
  video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
  return true;
}

// The encoded picture's size and pixel shape, and the scalers that make it.
void VideoRecorder::State::SizePicture() {
  int lines = settings.lines < 0 ? (lossless() ? 0 : kDefaultLines) : settings.lines;
  if (lines == 0) {
    width = source_width;
    height = source_height;
    video->sample_aspect_ratio = kPixelShape;
  } else {
    // 320 VGA pixels fill a 4:3 picture; 4:2:0 takes even sizes.
    height = lines & ~1;
    width = int(int64_t(source_width) * lines * 4 / 3 / VideoRecorder::kVgaWidth) & ~1;
    video->sample_aspect_ratio = AVRational{1, 1};
  }
  for (auto& plane : planes) plane.resize(size_t(source_width) * size_t(source_height));
  luma_scaler = std::make_unique<BoxScaler>(source_width, source_height, width, height);
  if (!lossless())
    chroma_scaler = std::make_unique<BoxScaler>(source_width, source_height, width / 2, height / 2);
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
  audio->flags |= AV_CODEC_FLAG_BITEXACT;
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
  // The same show gives the same bytes: no random identifiers, no library versions.
  format->flags |= AVFMT_FLAG_BITEXACT;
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
  if (packed_rgb()) {
    for (int y = 0; y < source_height; ++y)
      std::copy(rgb + y * source_width, rgb + (y + 1) * source_width,
                reinterpret_cast<uint32_t*>(p->data[0] + y * p->linesize[0]));
    return;
  }
  // Each source pixel's colour in the encoder's terms, converted once per colour run, then
  // each plane scaled by area.
  static const Bt709 bt709;
  const size_t pixels = last_rgb.size();
  uint32_t last = ~0u;
  uint8_t a = 0, b = 0, c = 0;
  for (size_t i = 0; i < pixels; ++i) {
    if (rgb[i] != last) {
      last = rgb[i];
      if (lossless()) {
        a = uint8_t(last >> 16);
        b = uint8_t(last >> 8);
        c = uint8_t(last);
      } else {
        bt709.Convert(last, a, b, c);
      }
    }
    planes[0][i] = a;
    planes[1][i] = b;
    planes[2][i] = c;
  }
  if (!lossless()) {
    for (int plane = 0; plane < 3; ++plane) {
      BoxScaler& scaler = plane == 0 ? *luma_scaler : *chroma_scaler;
      scaler.Scale(planes[plane].data(), source_width, p->data[plane], p->linesize[plane]);
    }
    return;
  }
  // The lossless kind at a size: each colour scaled on its own, then packed as the encoder
  // takes it.
  for (int plane = 0; plane < 3; ++plane) {
    scaled[plane].resize(size_t(width) * size_t(height));
    luma_scaler->Scale(planes[plane].data(), source_width, scaled[plane].data(), width);
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(p->data[0] + y * p->linesize[0]);
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(y) * size_t(width) + size_t(x);
      row[x] = uint32_t(scaled[0][i]) << 16 | uint32_t(scaled[1][i]) << 8 | scaled[2][i];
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
                         std::string& error, const VideoSettings& settings) {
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
  s.settings = settings;
  s.frame_ns = frame_ns;
  return s.OpenContainer(error) && s.AddVideoStream(frame_ns, error) && s.AddAudioStream(audio_rate, error) &&
         s.MakeFrames(audio_rate, error) && s.WriteHeader(error);
}

bool VideoRecorder::AddFrame(const uint32_t* rgb, int64_t frame_number, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  const size_t pixels = size_t(s.source_width) * size_t(s.source_height);
  // A frame like the last is sent again as it was converted: much of the show holds still.
  if (!s.have_picture || !std::equal(rgb, rgb + pixels, s.last_rgb.begin())) {
    s.last_rgb.assign(rgb, rgb + pixels);
    s.converted = false;
    s.have_picture = true;
  }
  // The video's frames whose moment falls within this retrace show its picture, none blended.
  for (int64_t end = s.OutputFrameAt(frame_number + 1); s.next_output < end; ++s.next_output)
    if (!s.Send(s.next_output, error)) return false;
  return true;
}

bool VideoRecorder::AddSound(const std::vector<int16_t>& interleaved, std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  if (s.settings.gain == 1.0) {
    s.pending.insert(s.pending.end(), interleaved.begin(), interleaved.end());
  } else {
    for (int16_t v : interleaved)
      s.pending.push_back(int16_t(std::clamp(std::lround(v * s.settings.gain), -32768l, 32767l)));
  }
  if (s.EncodeAudio(false)) return true;
  error = "cannot write " + s.path + ": " + s.Reason();
  return false;
}

bool VideoRecorder::Close(std::string& error) {
  if (!is_open()) return true;
  State& s = *s_;
  bool ok = s.EncodeAudio(true);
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
                           const host::VideoSettings& settings, std::string& error) {
  auto recorder = std::make_unique<host::VideoRecorder>();
  if (!recorder->Open(path, frame_ns, audio_rate, width, height, error, settings)) return nullptr;
  // The host has no channel for a notice on success: the recorder tells it itself.
  if (!recorder->notice().empty()) std::fprintf(stderr, "%s\n", recorder->notice().c_str());
  return recorder.release();
}

}  // namespace

extern "C" host::VideoFile* ZephorOpenVideo(const std::string& path, int64_t frame_ns, int audio_rate,
                                            int width, int height, const host::VideoSettings& settings,
                                            std::string& error) {
  return OpenVideo(path, frame_ns, audio_rate, width, height, settings, error);
}
