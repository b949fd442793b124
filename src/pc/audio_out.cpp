#include "pc/audio_out.h"

#include <algorithm>
#include <cmath>

namespace pc {

void AudioOut::Add(int64_t frame, int32_t left, int32_t right) {
  if (frame < base_) return;  // already handed out: too late to be heard
  size_t index = size_t(frame - base_) * 2;
  if (mix_.size() < index + 2) mix_.resize(index + 2, 0);
  mix_[index] += left;
  mix_[index + 1] += right;
}

void AudioOut::Take(int64_t end_frame, std::vector<int16_t>& out) {
  if (end_frame <= taken_) return;
  out.reserve(out.size() + size_t(end_frame - taken_) * 2);
  for (int64_t f = taken_; f < end_frame; ++f) {
    int32_t l = 0, r = 0;
    if (f >= base_ && !mix_.empty()) {
      l = mix_.front();
      mix_.pop_front();
      r = mix_.front();
      mix_.pop_front();
      ++base_;
    } else if (f >= base_) {
      ++base_;
    }
    out.push_back(int16_t(std::clamp(l, -32768, 32767)));
    out.push_back(int16_t(std::clamp(r, -32768, 32767)));
  }
  taken_ = end_frame;
}

void AudioOut::Stream::Push(Nanoseconds start, double rate, int channels,
                            const int16_t* samples, int frames) {
  if (frames <= 0 || rate <= 0) return;
  double start_out = double(__int128(start) * kRate / kSecond);
  double ratio = kRate / rate;  // output frames per input frame
  // Continue the stream unless the device has been silent or jumped (more than 2 ms off).
  if (next_out_ < 0 || std::fabs(next_out_ - start_out) > kRate * 0.002) {
    next_out_ = start_out;
    last_[0] = last_[1] = 0;
  } else if (start_out > next_out_) {
    // A device that restarts each block by hand (a DSP 1 in single-cycle mode) leaves tiny
    // real gaps; follow its stamps so they never add up.
    next_out_ = start_out;
  }
  // Linear interpolation between consecutive input frames, evaluated at each output frame.
  int64_t first_out = int64_t(std::ceil(next_out_));
  double end_out = next_out_ + frames * ratio;
  for (int64_t o = first_out; o < int64_t(std::ceil(end_out)); ++o) {
    double pos = (double(o) - next_out_) / ratio;  // input position, 0..frames
    int i = int(pos);
    double frac = pos - i;
    auto sample = [&](int frame, int ch) -> int32_t {
      if (frame < 0) return last_[ch];
      const int16_t* s = samples + size_t(frame) * channels;
      return channels == 2 ? s[ch] : s[0];
    };
    int32_t l = int32_t(sample(i - 1, 0) + (sample(i, 0) - sample(i - 1, 0)) * frac);
    int32_t r = int32_t(sample(i - 1, 1) + (sample(i, 1) - sample(i - 1, 1)) * frac);
    out_.Add(o, l, r);
  }
  const int16_t* tail = samples + size_t(frames - 1) * channels;
  last_[0] = tail[0];
  last_[1] = channels == 2 ? tail[1] : tail[0];
  next_out_ = end_out;
}

}  // namespace pc
