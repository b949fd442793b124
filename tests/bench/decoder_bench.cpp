// The sequencer alone over the real song, and the PCX decoder on the real pictures.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "modplay/mixer.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "video/pcx.h"

namespace {

bool DataPresent(benchmark::State& state, const char* name) {
  if (std::filesystem::exists(std::filesystem::path(ZEPHOR_DATA_DIR) / name)) return true;
  state.SkipWithError("the generated data files are not built");
  return false;
}

pc::MachineConfig InData() {
  pc::MachineConfig c;
  c.directory = ZEPHOR_DATA_DIR;
  return c;
}

// One tick of every channel's rows and effects, as the card's interrupt runs it.
void BM_SequencerTick(benchmark::State& state) {
  if (!DataPresent(state, "DFDTA.DTF")) return;
  test::MachineUnderTest m(InData());
  OutputDevice = 1;
  MixRate = 22050;
  StereoOutput = 1;
  SixteenBitOutput = 1;
  CrossFeed = 1;
  ModuleInfo module{};
  LoadModule("DFDTA.DTF", module);
  PreparePlayer(module);
  for (auto _ : state) {
    SequencerTick();
    benchmark::DoNotOptimize(ChannelState);
  }
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  rtl::FreeMem(DmaBlock, 4u * HalfLength);
  UnloadModule(module);
}
BENCHMARK(BM_SequencerTick);

// A full-screen picture from file to screen: header, palette, run-length decoding.
void BM_LoadPcx(benchmark::State& state) {
  static const char* const names[] = {"CNDNRO.MMX", "S-GL8A1.YNA", "PC-DSSD.OPS"};
  const char* name = names[state.range(0)];
  if (!DataPresent(state, name)) return;
  test::MachineUnderTest m(InData());
  for (auto _ : state) LoadPcx(name);
  state.SetLabel(name);
  state.counters["pixels/s"] =
      benchmark::Counter(double(state.iterations()) * 64000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadPcx)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
