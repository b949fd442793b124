// The machine's sound output: one block of a device resampled into the 48 kHz mix and taken
// out again, as the Sound Blaster's 22050 Hz and the engine's 48 kHz blocks reach it.
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/audio_out.h"

namespace {

void BM_AudioOutBlock(benchmark::State& state) {
  const double rate = double(state.range(0));
  const int frames = int(rate / 50);  // a 20 ms block
  pc::AudioOut out;
  pc::AudioOut::Stream stream(out);
  std::vector<int16_t> samples(size_t(frames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 977);
  std::vector<int16_t> taken;
  pc::Nanoseconds t = 0;
  for (auto _ : state) {
    stream.Push(t, rate, 2, samples.data(), frames);
    t += 20 * pc::kMillisecond;
    taken.clear();
    out.Take(pc::AudioOut::FrameAt(t), taken);
    benchmark::DoNotOptimize(taken.data());
  }
  state.counters["output frames/s"] =
      benchmark::Counter(double(state.iterations()) * pc::AudioOut::kRate / 50, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioOutBlock)->Arg(22050)->Arg(48000)->ArgName("rate");

}  // namespace
