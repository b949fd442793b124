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

struct Recorder {
  std::vector<int>& order;
  int tag;
  void Record() { order.push_back(tag); }
};

// The queue's order is what every device's timing rests on: by time, then by the order the
// events were scheduled (whichever form, function or member), a cancelled one never runs,
// and one scheduled for now by a running event runs in the same pass.
TEST(Clock, RunsEventsByTimeThenByOrderScheduled) {
  std::vector<int> order;
  pc::Clock clock;
  Recorder late{order, 4}, early{order, 1};
  clock.ScheduleAt<&Recorder::Record>(300, &late);
  clock.ScheduleAt(200, [&] { order.push_back(2); });
  clock.ScheduleAt<&Recorder::Record>(100, &early);
  const auto cancelled = clock.ScheduleAt(200, [&] { order.push_back(-1); });
  clock.ScheduleAt(200, [&] {
    order.push_back(3);
    clock.ScheduleIn(0, [&] { order.push_back(30); });
  });
  clock.ScheduleAt(-5, [&] { order.push_back(0); });  // in the past: runs at once
  clock.Cancel(cancelled);
  clock.Cancel(cancelled);  // twice, or after it ran, is harmless

  EXPECT_EQ(clock.NextEventTime(), 0);
  clock.AdvanceTo(250);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 30}));
  EXPECT_EQ(clock.now(), 250);
  EXPECT_EQ(clock.NextEventTime(), 300);
  clock.AdvanceTo(1000);
  EXPECT_EQ(order.back(), 4);
  EXPECT_FALSE(clock.HasEvents());
  EXPECT_EQ(clock.NextEventTime(), INT64_MAX);
}

}  // namespace
