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

Clock::~Clock() {
  for (const Event& e : events_)
    if (e.owned) delete static_cast<std::function<void()>*>(e.context);
  for (std::function<void()>* action : running_) delete action;
}

Clock::EventId Clock::ScheduleAt(Nanoseconds when, std::function<void()>&& action) {
  // Room first: once the function is made, nothing may throw before the queue holds it.
  if (events_.size() == events_.capacity()) events_.reserve(2 * events_.size() + 8);
  return Insert(when, nullptr, new std::function<void()>(std::move(action)), true);
}

void Clock::RunOwned(std::function<void()>* action) {
  running_.push_back(action);
  (*action)();
  running_.pop_back();
  delete action;
}

Clock::EventId Clock::Insert(Nanoseconds when, Callback callback, void* context, bool owned) {
  if (when < now_) when = now_;
  const Event e{when, next_id_++, callback, context, owned};
  // The new event has the highest id: it goes after every event due no later.
  auto at = events_.end();
  while (at != events_.begin() && e.RunsAfter(*(at - 1))) --at;
  events_.insert(at, e);
  return e.id;
}

void Clock::Cancel(EventId id) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->id != id) continue;
    if (it->owned) delete static_cast<std::function<void()>*>(it->context);
    events_.erase(it);
    return;
  }
}

void Clock::RunEventsTo(Nanoseconds when) {
  while (HasEventBy(when)) {
    const Nanoseconds t = events_.back().when;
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
