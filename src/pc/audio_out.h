#pragma once
#include <cstdint>
#include <vector>

#include "pc/clock.h"

namespace pc {

// The machine's sound output: devices hand in PCM stamped with machine time, at their own
// rate; it is resampled into one 48 kHz stereo stream, so that a sample's place in the output
// is its moment in machine time. Sinks (a WAV file, the host's sound device, a video encoder)
// take the finished part of the stream.
class AudioOut {
 public:
  static constexpr int kRate = 48000;

  // One device's stream. Consecutive pushes continue where the last one ended; a push that
  // starts well away from there (the device was stopped) starts anew at its own time.
  class Stream {
   public:
    explicit Stream(AudioOut& out) : out_(out) {}
    // `frames` interleaved frames of `channels` (1 or 2) signed 16-bit samples, played at
    // `rate` Hz from machine time `start`.
    void Push(Nanoseconds start, double rate, int channels, const int16_t* samples, int frames);

   private:
    AudioOut& out_;
    template <int kChannels>
    // `mixed`: how many of the frames from `first` on hold other sound to add to; the
    // rest are written anew.
    void Resample(int32_t* mix, size_t mixed, int64_t first, int64_t last, double step,
                  const int16_t* samples, int frames);
    template <int kChannels>
    void PassThrough(int32_t* mix, size_t mixed, int64_t first, int64_t last, const int16_t* samples) const;

    double next_out_ = -1;  // output frame (fractional) where the next input frame lands
    int32_t last_[2] = {0, 0};
    // The resampler's copy of a push, see Resample: in doubles for the wasm lanes.
#if defined(__wasm_simd128__)
    std::vector<double> framed_;
#else
    std::vector<int32_t> framed_;
#endif
  };

  // The output frame that corresponds to a machine time.
  static int64_t FrameAt(Nanoseconds t) { return int64_t((__int128(t) * kRate) / kSecond); }

  // Hands out every frame before `end_frame` (stereo, interleaved), silence where no device
  // played. Frames already handed out are dropped.
  void Take(int64_t end_frame, std::vector<int16_t>& out);
  int64_t taken() const { return taken_; }
  // The end of the last sound any device wrote.
  int64_t written_end() const { return taken_ + int64_t((end_ - begin_) / 2); }

 private:
  // The mix of frames [frame, frame + frames): the first `mixed` of them hold what devices
  // wrote there, the rest are the caller's to write (every one of them). Silence fills any
  // gap before them.
  int32_t* Reserve(int64_t frame, int64_t frames, size_t& mixed);

  // Samples: many pushes of any device, so that moving what is not yet taken (up to some
  // 60 ms of it) to the front comes seldom.
  static constexpr size_t kMinRoom = 65536;

  int64_t taken_ = 0;
  // The mix from output frame `taken_` on, two samples a frame, is mix_[begin_, end_); the
  // rest of mix_ is room to write ahead into. Taken samples are left behind and the room
  // reused, so neither taking nor pushing moves the samples or resizes the buffer each time.
  std::vector<int32_t> mix_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace pc
