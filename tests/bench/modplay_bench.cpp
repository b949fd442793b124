// The module player's interrupt-time work on the host: the mixing pass alone, and a whole
// song through tick, mix and conversion, in frames of output per second of host time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modplay/mixer.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"

namespace {

void UseFormat(uint16_t rate, uint8_t stereo, uint8_t sixteen_bit) {
  OutputDevice = 1;
  MixRate = rate;
  StereoOutput = stereo;
  SixteenBitOutput = sixteen_bit;
  CrossFeed = 1;
}

void BM_MixAllChannels(benchmark::State& state) {
  test::MachineUnderTest m;
  UseFormat(22050, 1, 1);
  SetBlockGeometry(MixRate, StereoOutput, SixteenBitOutput);
  ModuleInfo module{};
  module.ChannelCount = uint8_t(state.range(0));
  SetChannelPanning(module);
  PlayerModule = &module;
  pc::FarPtr sample = rtl::GetMem(16384);
  int8_t* bytes = rtl::As<int8_t>(sample);
  for (int i = 0; i < 16384; ++i) bytes[i] = int8_t((i * 37) & 0xFF);
  static const uint16_t periods[] = {856, 428, 214, 113, 640, 320, 160, 1712};
  for (int c = 0; c < module.ChannelCount; ++c) {
    ChannelRecord& ch = ChannelState[c];
    ch = ChannelRecord{};
    ch.Active = 1;
    ch.Looping = 1;
    ch.Period = periods[c];
    ch.SampleData = sample;
    ch.LoopOffset = 4096;
    ch.EndOffset = 16384;
    ch.Volume = 48;
  }
  for (auto _ : state) {
    MixAllChannels();
    benchmark::DoNotOptimize(MixBuffer);
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()) * FramesPerBlock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixAllChannels)->Arg(4)->Arg(8);

// A stand-in when the generated soundtrack is not there: a pattern of notes and slides over
// two samples, played twice.
std::vector<uint8_t> SmallModule() {
  std::vector<uint8_t> b(1084, 0);
  auto sample = [&](int k, uint16_t words, uint16_t loop_start, uint16_t loop_length) {
    size_t h = 20 + 30 * size_t(k);
    b[h + 22] = uint8_t(words >> 8), b[h + 23] = uint8_t(words);
    b[h + 25] = 64;
    b[h + 26] = uint8_t(loop_start >> 8), b[h + 27] = uint8_t(loop_start);
    b[h + 28] = uint8_t(loop_length >> 8), b[h + 29] = uint8_t(loop_length);
  };
  sample(0, 4000, 0, 1);
  sample(1, 2000, 500, 1500);
  b[950] = 2;
  std::memcpy(&b[1080], "M.K.", 4);
  static const uint16_t notes[] = {428, 320, 254, 214, 856, 640, 508, 428};
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint16_t period = r % 4 == c ? notes[(r / 4 + c) % 8] : 0;
      uint8_t s = uint8_t(1 + c % 2);
      uint8_t effect = c == 3 ? 0x4 : c == 2 ? 0xA : 0;
      b.push_back(uint8_t((s & 0xF0) | period >> 8));
      b.push_back(uint8_t(period));
      b.push_back(uint8_t((s & 0x0F) << 4 | effect));
      b.push_back(c == 3 ? 0x46 : c == 2 ? 0x01 : 0x37);
    }
  }
  for (int i = 0; i < 12000; ++i) b.push_back(uint8_t(int8_t((i * 13) % 200 - 100)));
  return b;
}

void BM_RenderSong(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path data_dir = ZEPHOR_DATA_DIR;
  fs::path temp = fs::temp_directory_path() / "zephor-bench-modplay";
  pc::MachineConfig config;
  if (fs::exists(data_dir / "DFDTA.DTF")) {
    config.directory = data_dir.string();
  } else {
    fs::create_directories(temp);
    auto bytes = SmallModule();
    std::ofstream(temp / "DFDTA.DTF", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    config.directory = temp.string();
  }
  test::MachineUnderTest m(config);
  UseFormat(22050, 1, 1);
  ModuleInfo module{};
  LoadModule("DFDTA.DTF", module);
  state.SetLabel(module.Title.Str());
  // One pass of the song ends where play goes back to an earlier position (the wrap after
  // the last one, or a jump back); a song that never does stops at ten minutes.
  const int max_blocks = 50 * 600;
  uint64_t frames = 0;
  for (auto _ : state) {
    PreparePlayer(module);
    int blocks = 0;
    for (uint8_t last = 0; module.OrderPos >= last && blocks < max_blocks; ++blocks) {
      last = module.OrderPos;
      SequencerTick();
      MixAllChannels();
      SelectedConverter();
    }
    frames += uint64_t(blocks) * FramesPerBlock;
    rtl::FreeMem(DmaBlock, 4u * HalfLength);
  }
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["song s"] = double(frames) / double(state.iterations()) / MixRate;
  UnloadModule(module);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
}
BENCHMARK(BM_RenderSong)->Unit(benchmark::kMillisecond);

}  // namespace
