// One frame of each animated scene's drawing, on a machine on the virtual clock.
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/runtime.h"
#include "scenes/ring_tunnel.h"
#include "scenes/starfield.h"
#include "support/machine_fixture.h"
#include "video/screen.h"

namespace {

void BM_StarfieldFrame(benchmark::State& state) {
  test::MachineUnderTest m;
  SetVideoMode(0x13);
  SpawnCentreX = 160;
  SpawnCentreY = 100;
  SpawnDepth = 255;
  rtl::RandSeed = 1;
  for (StarIndex = 1; StarIndex <= StarTotal; ++StarIndex) ResetStar();
  // Past the first frames, stars are spread over all depths.
  for (int i = 0; i < 64; ++i) {
    MoveStars(160, 100, 8);
    EraseStars();
  }
  for (auto _ : state) {
    MoveStars(160, 100, 8);
    EraseStars();
  }
}
BENCHMARK(BM_StarfieldFrame);

// A frame from the middle of each phase, with the accumulators about where they stand then.
struct TunnelFrame {
  int16_t r0, t, px, py;
};
const TunnelFrame kMiddleFrames[7] = {{},
                                      {5, 50, 2, 2},
                                      {82, 42, 44, 128},
                                      {3, 105, 507, 782},
                                      {1, 87, 1367, 1829},
                                      {10, 225, 2702, 3707},
                                      {10, 305, 0, 5057}};

void BM_TunnelFrame(benchmark::State& state) {
  test::MachineUnderTest m;
  SetVideoMode(0x13);
  PrecomputeTables();
  std::vector<uint8_t> page(64000, 0);
  VirtualScreen = page.data();
  const int phase = int(state.range(0));
  const TunnelFrame& f = kMiddleFrames[phase];
  for (auto _ : state) {
    PX = f.px;
    PY = f.py;
    DrawRings(f.r0, RingRule{phase, f.t});
    PresentFrame();
  }
  VirtualScreen = nullptr;
}
BENCHMARK(BM_TunnelFrame)->DenseRange(1, 6)->ArgName("phase");

}  // namespace
