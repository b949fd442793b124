#include "pc/audio_out.h"

#include <algorithm>
#include <cmath>

namespace pc {

int32_t* AudioOut::Reserve(int64_t frame, int64_t frames) {
  size_t end = size_t(frame + frames - taken_) * 2;
  if (mix_.size() < end) mix_.resize(end, 0);
  return mix_.data() + size_t(frame - taken_) * 2;
}

void AudioOut::Take(int64_t end_frame, std::vector<int16_t>& out) {
  if (end_frame <= taken_) return;
  size_t samples = size_t(end_frame - taken_) * 2;
  size_t have = std::min(samples, mix_.size());
  out.reserve(out.size() + samples);
  for (size_t i = 0; i < have; ++i) out.push_back(int16_t(std::clamp(mix_[i], -32768, 32767)));
  out.insert(out.end(), samples - have, 0);
  mix_.erase(mix_.begin(), mix_.begin() + std::ptrdiff_t(have));
  taken_ = end_frame;
}

void AudioOut::Stream::Push(Nanoseconds start, double rate, int channels, const int16_t* samples,
                            int frames) {
  if (frames <= 0 || rate <= 0) return;
  double start_out = double(FrameAt(start));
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
  // Linear interpolation between consecutive input frames, evaluated at each output frame;
  // output frames already handed out are too late to be heard.
  int64_t first = std::max<int64_t>(int64_t(std::ceil(next_out_)), out_.taken_);
  double end_out = next_out_ + frames * ratio;
  int64_t last = int64_t(std::ceil(end_out));
  if (last > first) {
    int32_t* mix = out_.Reserve(first, last - first);
    const double step = 1.0 / ratio;
    double pos = (double(first) - next_out_) * step;  // input position, 0..frames
    for (int64_t o = first; o < last; ++o, pos += step, mix += 2) {
      int i = int(pos);
      double frac = pos - i;
      for (int ch = 0; ch < 2; ++ch) {
        int c = channels == 2 ? ch : 0;
        int32_t a = i > 0 ? samples[size_t(i - 1) * channels + c] : last_[ch];
        int32_t b = i < frames ? samples[size_t(i) * channels + c] : a;
        mix[ch] += int32_t(a + (b - a) * frac);
      }
    }
  }
  const int16_t* tail = samples + size_t(frames - 1) * channels;
  last_[0] = tail[0];
  last_[1] = channels == 2 ? tail[1] : tail[0];
  next_out_ = end_out;
}

}  // namespace pc
