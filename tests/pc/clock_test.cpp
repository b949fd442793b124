#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "pc/clock.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::vector<SteadyClock::time_point> waits;
void RecordWait(SteadyClock::time_point until) { waits.push_back(until); }

// A host that must not block (the web page) waits in its own way: the clock hands it the
// moment to wait for. Without a sleeper the clock sleeps the thread again.
TEST(Clock, RealTimeWaitsThroughTheHostsSleeper) {
  waits.clear();
  pc::Clock::set_sleeper(RecordWait);
  pc::Clock clock(pc::Clock::Mode::Real);
  auto before = SteadyClock::now();
  clock.AdvanceTo(500 * pc::kMillisecond);
  pc::Clock::set_sleeper(nullptr);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_GE(waits[0], before + std::chrono::milliseconds(499));

  pc::Clock virtual_clock(pc::Clock::Mode::Virtual);
  virtual_clock.AdvanceTo(500 * pc::kMillisecond);
  EXPECT_EQ(waits.size(), 1u);  // the virtual clock never waits

  pc::Clock slept(pc::Clock::Mode::Real);
  auto start = SteadyClock::now();
  slept.AdvanceTo(20 * pc::kMillisecond);
  EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(19));
  EXPECT_EQ(waits.size(), 1u);
}

}  // namespace
