#pragma once
// How long a seek takes: a seek back runs the machine from power-on unseen to the moment
// asked for, as --start does, then shows it. Timed from the run's start to the first frame
// shown at that moment; the program then ends as at the window's close.
#include <benchmark/benchmark.h>

#include <chrono>

#include "host/front_end.h"
#include "support/show_in_process.h"

namespace {

class LandingFrontEnd : public host::FrontEnd {
 public:
  explicit LandingFrontEnd(int64_t at_ns) : at_ns_(at_ns) {}
  bool Open(std::string&) override { return true; }
  void Present(const uint32_t*) override {
    if (landed_ || now_ < at_ns_) return;
    landed_ = true;
    landed_at_ = std::chrono::steady_clock::now();
  }
  void At(const host::Moment& moment) override { now_ = moment.machine_ns; }
  void PlaySound(const std::vector<int16_t>&) override {}
  void Poll(host::Input& input) override {
    if (landed_) input.Do(host::Command::Quit);
  }
  void SetPaused(bool) override {}
  void WaitWhilePaused() override {}
  void Close() override {}

  bool landed_ = false;
  std::chrono::steady_clock::time_point landed_at_;

 private:
  int64_t at_ns_;
  int64_t now_ = 0;
};

void SeekFromPowerOn(benchmark::State& state) {
  const int64_t seconds = state.range(0);
  for (auto _ : state) {
    LandingFrontEnd fe(seconds * 1'000'000'000);
    test::WrittenFiles files;
    auto began = std::chrono::steady_clock::now();
    test::RunInProcess(ProgramEdition(), {"--start", std::to_string(seconds)}, files, &fe);
    if (!fe.landed_) {
      state.SkipWithError("the run never landed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(fe.landed_at_ - began).count());
  }
}

}  // namespace

// Seeks to moments across the show: the last is near its end, the longest a seek can take.
BENCHMARK(SeekFromPowerOn)
    ->Arg(10)
    ->Arg(60)
    ->Arg(120)
    ->Arg(180)
    ->Arg(240)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
