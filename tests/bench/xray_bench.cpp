// The x-ray view's cost per retrace while it is on: the readings, and the pair drawn.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/xray/xray_view.h"
#include "support/machine_fixture.h"

namespace {

void BM_XrayReadings(benchmark::State& state) {
  test::MachineUnderTest m;
  host::xray::XrayView view(*m, nullptr);
  int64_t frame = 0;
  for (auto _ : state) view.OnRetrace(frame++);
}
BENCHMARK(BM_XrayReadings);

void BM_XrayPair(benchmark::State& state) {
  test::MachineUnderTest m;
  host::xray::XrayView view(*m, nullptr);
  view.OnRetrace(0);
  std::vector<uint32_t> show(320 * 200, 0x204060);
  for (auto _ : state) benchmark::DoNotOptimize(view.Pair(show.data()));
}
BENCHMARK(BM_XrayPair);

}  // namespace
