#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace pc {

using Nanoseconds = int64_t;
constexpr Nanoseconds kMicrosecond = 1000;
constexpr Nanoseconds kMillisecond = 1000 * kMicrosecond;
constexpr Nanoseconds kSecond = 1000 * kMillisecond;

// Machine time and the devices' event queue.
//
// Machine time only moves forward when the program reaches an interrupt point (a port
// access, hlt, a BIOS wait, a DOS call) or when a device lets it run to its next change.
// The virtual clock jumps; the real clock additionally sleeps until the host's steady clock
// has caught up, so both runs see exactly the same sequence of events.
class Clock {
 public:
  enum class Mode { Virtual, Real };
  using EventId = uint64_t;

  explicit Clock(Mode mode = Mode::Virtual) : mode_(mode) {}

  Mode mode() const { return mode_; }
  // Also takes the real clock up from this moment: the host's time before it no longer counts.
  void set_mode(Mode m);
  // How many seconds of machine time the real clock lets pass in a second of the host's
  // (1 = real time; 1/8 = slow motion; 8 = fast forward), from this moment on.
  void set_speed(double machine_seconds_per_second);
  double speed() const { return speed_; }
  Nanoseconds now() const { return now_; }

  EventId ScheduleAt(Nanoseconds when, std::function<void()> action);
  EventId ScheduleIn(Nanoseconds delay, std::function<void()> action) {
    return ScheduleAt(now_ + delay, std::move(action));
  }
  void Cancel(EventId id);
  bool HasEvents() const { return !events_.empty(); }
  Nanoseconds NextEventTime() const;

  // Moves time to `when`, running every event due on the way in order.
  void AdvanceTo(Nanoseconds when);
  // Runs the events that are due now.
  void RunDue();

  // How the real clock waits for the host's clock to catch up: the thread sleeps unless a
  // host puts its own wait here (a browser page must give control back to its event loop).
  using Sleeper = void (*)(std::chrono::steady_clock::time_point until);
  static void set_sleeper(Sleeper sleeper);

 private:
  void Pace();

  struct Key {
    Nanoseconds when;
    EventId id;
    bool operator<(const Key& o) const { return when != o.when ? when < o.when : id < o.id; }
  };
  Mode mode_;
  Nanoseconds now_ = 0;
  EventId next_id_ = 1;
  std::map<Key, std::function<void()>> events_;
  std::map<EventId, Nanoseconds> index_;
  std::chrono::steady_clock::time_point wall_start_ = std::chrono::steady_clock::now();
  Nanoseconds wall_offset_ = 0;
  double speed_ = 1;
};

}  // namespace pc
