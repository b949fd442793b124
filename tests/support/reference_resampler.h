// The sound output's resampler as it was first written, output frame by output frame: the
// reference the block resampler and its wasm path are held to.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/audio_out.h"

// The resampler output by output frame as it was first written: every frame interpolated in
// doubles between the input frames around it, summed into one growing mix.
struct ReferenceOut {
  std::vector<int32_t> mix;  // from output frame 0
  double next_out = -1;
  int32_t last[2] = {0, 0};
  int64_t taken = 0;

  void Push(pc::Nanoseconds start, double rate, int channels, const int16_t* s, int frames) {
    double start_out = double(pc::AudioOut::FrameAt(start));
    double ratio = pc::AudioOut::kRate / rate;
    if (next_out < 0 || std::fabs(next_out - start_out) > pc::AudioOut::kRate * 0.002) {
      next_out = start_out;
      last[0] = last[1] = 0;
    } else if (start_out > next_out) {
      next_out = start_out;
    }
    int64_t first = std::max<int64_t>(int64_t(std::ceil(next_out)), taken);
    double end_out = next_out + frames * ratio;
    int64_t end = int64_t(std::ceil(end_out));
    if (mix.size() < size_t(end) * 2) mix.resize(size_t(end) * 2, 0);
    double step = 1.0 / ratio;
    double pos = (double(first) - next_out) * step;
    for (int64_t o = first; o < end; ++o, pos += step) {
      int i = int(pos);
      double frac = pos - i;
      for (int ch = 0; ch < 2; ++ch) {
        int c = channels == 2 ? ch : 0;
        int32_t a = i > 0 ? s[size_t(i - 1) * channels + c] : last[ch];
        int32_t b = i < frames ? s[size_t(i) * channels + c] : a;
        mix[size_t(o) * 2 + size_t(ch)] += int32_t(a + (b - a) * frac);
      }
    }
    last[0] = s[size_t(frames - 1) * channels];
    last[1] = s[size_t(frames - 1) * channels + size_t(channels - 1)];
    next_out = end_out;
  }
};
