#include "pc/clock.h"

#include <thread>

namespace pc {

namespace {
void SleepThread(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }
Clock::Sleeper sleeper = SleepThread;
}  // namespace

void Clock::set_sleeper(Sleeper s) { sleeper = s ? s : SleepThread; }

void Clock::set_mode(Mode m) {
  mode_ = m;
  wall_start_ = std::chrono::steady_clock::now();
  wall_offset_ = now_;
}

void Clock::set_speed(double machine_seconds_per_second) {
  speed_ = machine_seconds_per_second;
  set_mode(mode_);
}

Clock::EventId Clock::ScheduleAt(Nanoseconds when, std::function<void()> action) {
  if (when < now_) when = now_;
  EventId id = next_id_++;
  events_.emplace(Key{when, id}, std::move(action));
  index_.emplace(id, when);
  return id;
}

void Clock::Cancel(EventId id) {
  auto it = index_.find(id);
  if (it == index_.end()) return;
  events_.erase(Key{it->second, id});
  index_.erase(it);
}

Nanoseconds Clock::NextEventTime() const { return events_.empty() ? INT64_MAX : events_.begin()->first.when; }

void Clock::RunDue() {
  while (!events_.empty() && events_.begin()->first.when <= now_) {
    auto node = events_.extract(events_.begin());
    index_.erase(node.key().id);
    node.mapped()();
  }
}

void Clock::AdvanceTo(Nanoseconds when) {
  while (!events_.empty() && events_.begin()->first.when <= when) {
    Nanoseconds t = events_.begin()->first.when;
    if (t > now_) {
      now_ = t;
      Pace();
    }
    RunDue();
  }
  if (when > now_) {
    now_ = when;
    Pace();
  }
}

// In real time the machine may run ahead of the host by a little (port accesses are cheap),
// never by more than a millisecond: then it sleeps, which is where a waiting show idles.
void Clock::Pace() {
  if (mode_ != Mode::Real) return;
  auto since = now_ - wall_offset_;
  auto target =
      wall_start_ + std::chrono::nanoseconds(speed_ == 1 ? since : Nanoseconds(double(since) / speed_));
  auto wall = std::chrono::steady_clock::now();
  if (target - wall > std::chrono::milliseconds(1)) sleeper(target);
}

}  // namespace pc
