// The wasm build's 128-bit paths against the scalar code they stand in for, on random input:
// the resampler (against the frame-by-frame one), the mixer's eight-frame step, the engine's
// float-to-int16 loop, the cross-feed converters and the SB Pro filter's stereo pass. The sources are
// compiled in whole, so the check reaches their internal functions; what they call of the machine is never
// called. Built and run by ../simd_paths_test.mjs (no GoogleTest binary, so not in tests/web itself); prints
// "all equal" and ends with 0 when they agree.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "../../support/reference_resampler.h"
#include "engine/output.cpp"
#include "modplay/converters.cpp"
#include "modplay/mixer.cpp"
#include "pc/audio_out.cpp"
#include "pc/sound_blaster/pro_output_filter.cpp"
pc::FarPtr CurrentHalf;
static uint8_t card[8192];
uint8_t* rtl::Bytes(pc::FarPtr) { return card; }
using pc::AudioOut;
using pc::Nanoseconds;

static uint32_t seed = 1;
static uint32_t Rand() { return seed = seed * 1103515245u + 12345u; }
int main() {
  int bad = 0;
  // Resampler.
  const double rates[] = {4000, 8000, 11025, 15151, 22050, 22222, 31250, 44100, 45454.5, 47999, 48000};
  for (double rate : rates)
    for (int channels = 1; channels <= 2; ++channels) {
      // Two streams, the second a little behind the first: its frames are added to the
      // first one's, then written anew past them.
      AudioOut out;
      AudioOut::Stream streams[2] = {AudioOut::Stream(out), AudioOut::Stream(out)};
      ReferenceOut reference[2];
      std::vector<int16_t> taken;
      Nanoseconds start = 1234567;
      for (int frames : {20000, 3, 9001, 441, 882}) {
        for (int k = 0; k < 2; ++k) {
          std::vector<int16_t> samples(size_t(frames) * channels);
          for (int16_t& s : samples) s = int16_t(Rand());
          const Nanoseconds at = start + k * 3300000;
          streams[k].Push(at, rate, channels, samples.data(), frames);
          reference[k].Push(at, rate, channels, samples.data(), frames);
        }
        start += Nanoseconds(frames * 1e9 / rate);
      }
      out.Take(out.written_end(), taken);
      std::vector<int32_t> sum(std::max(reference[0].mix.size(), reference[1].mix.size()));
      for (const ReferenceOut& r : reference)
        for (size_t i = 0; i < r.mix.size(); ++i) sum[i] += r.mix[i];
      if (taken.size() != sum.size()) {
        printf("size %g\n", rate);
        ++bad;
        continue;
      }
      for (size_t i = 0; i < taken.size(); ++i)
        if (taken[i] != int16_t(std::clamp(sum[i], -32768, 32767))) {
          printf("resample %g %zu\n", rate, i);
          ++bad;
          break;
        }
    }
  // Mixer.
  std::vector<int8_t> data(70000);
  for (auto& b : data) b = int8_t(Rand() >> 13);
  for (int t = 0; t < 20000; ++t) {
    uint32_t step = Rand() % 549, gain = Rand() % 128, frames = Rand() % 300,
             position = Rand() % (60000 << 8);
    std::vector<int16_t> a(300), b(300);
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = int16_t(Rand());
    uint32_t p = position;
    uint32_t done = MixEights<false>(data.data(), p, step, int32_t(gain), a.data(), frames);
    uint32_t q = position;
    for (uint32_t f = 0; f < done; ++f, q += step)
      b[f] = int16_t(uint16_t(b[f]) + uint16_t(data[q >> 8] * int32_t(gain)));
    if (p != q || a != b) {
      printf("mix %u %u\n", step, gain);
      ++bad;
    }
    // A side's first voice replaces what was there.
    p = position;
    done = MixEights<true>(data.data(), p, step, int32_t(gain), a.data(), frames);
    q = position;
    for (uint32_t f = 0; f < done; ++f, q += step) b[f] = int16_t(uint16_t(data[q >> 8] * int32_t(gain)));
    if (p != q || a != b) {
      printf("mix, first voice %u %u\n", step, gain);
      ++bad;
    }
  }
  // Float to int16.
  std::vector<float> mixed(4096);
  for (int t = 0; t < 200; ++t) {
    for (auto& v : mixed) {
      uint32_t r = Rand();
      v = r % 7 == 0 ? float(int32_t(Rand())) : float(int32_t(r)) / 2147483648.0f * (t % 3 + 0.5f);
    }
    mixed[0] = 0.0f, mixed[1] = -0.0f, mixed[2] = 1.5f / 32767, mixed[3] = -2.5f / 32767;
    float gain = float(t % 64) / 32.0f * 32767.0f;
    std::vector<int16_t> a(mixed.size()), b(mixed.size());
    ToPcm(mixed.data(), a.data(), mixed.size(), gain);
    for (size_t i = 0; i < mixed.size(); ++i) {
      float v = std::clamp(mixed[i] * gain, -32768.0f, 32767.0f);
      b[i] = int16_t(v + std::copysign(0.5f, v));
    }
    if (a != b) {
      printf("pcm %d\n", t);
      ++bad;
    }
  }
  // Cross-feed converters.
  for (int t = 0; t < 300; ++t) {
    FramesPerBlock = uint16_t(100 + Rand() % 782);
    for (int i = 0; i < 2 * FramesPerBlock; ++i) MixBuffer[i] = int16_t(Rand());
    for (int sixteen = 0; sixteen < 2; ++sixteen) {
      if (sixteen) Convert16StereoCross();
      else Convert8StereoCross();
      for (int f = 0; f < FramesPerBlock; ++f) {
        uint16_t l = uint16_t(MixBuffer[2 * f]), r = uint16_t(MixBuffer[2 * f + 1]);
        uint16_t bl = Blend(l, r), br = Blend(r, l);
        bool ok = sixteen ? (card[4 * f] == uint8_t(bl) && card[4 * f + 1] == uint8_t(bl >> 8) &&
                             card[4 * f + 2] == uint8_t(br) && card[4 * f + 3] == uint8_t(br >> 8))
                          : (card[2 * f] == Unsigned8(bl) && card[2 * f + 1] == Unsigned8(br));
        if (!ok) {
          printf("convert %d %d\n", sixteen, f);
          ++bad;
          break;
        }
      }
    }
  }
  // The SB Pro filter: stereo in one pass is each channel through a filter of its own.
  for (double rate : {11025.0, 22050.0, 44100.0}) {
    pc::SbProOutputFilter stereo, left, right;
    for (int frames : {1, 7, 441, 1000}) {
      const size_t n = static_cast<size_t>(frames);
      std::vector<int16_t> pairs(n * 2), l(n), r(n);
      for (int f = 0; f < frames; ++f) {
        pairs[2 * f] = l[f] = f % 64 < 32 ? int16_t(32767) : int16_t(-32768);
        pairs[2 * f + 1] = r[f] = int16_t(Rand() >> 16);
      }
      stereo.Apply(pairs.data(), frames, 2, rate);
      left.Apply(l.data(), frames, 1, rate);
      right.Apply(r.data(), frames, 1, rate);
      for (int f = 0; f < frames; ++f)
        if (pairs[2 * f] != l[f] || pairs[2 * f + 1] != r[f]) {
          printf("filter %g %d\n", rate, f);
          ++bad;
          break;
        }
    }
  }
  printf("%s\n", bad ? "DIFFER" : "all equal");
  return bad != 0;
}
