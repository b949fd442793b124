#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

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

  // A device's event: a plain function and its object. Unlike a std::function it is
  // stored and called without allocation or unwinding cleanup, which the devices' events
  // (every frame, every timer tick, every sound chunk) would otherwise pay for each time.
  using Callback = void (*)(void* context);

  explicit Clock(Mode mode = Mode::Virtual) : mode_(mode) {}
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  Mode mode() const { return mode_; }
  // Also takes the real clock up from this moment: the host's time before it no longer counts.
  void set_mode(Mode m);
  // How many seconds of machine time the real clock lets pass in a second of the host's
  // (1 = real time; 1/8 = slow motion; 8 = fast forward), from this moment on.
  void set_speed(double machine_seconds_per_second);
  double speed() const { return speed_; }
  Nanoseconds now() const { return now_; }

  // Events due at the same time run in the order they were scheduled.
  EventId ScheduleAt(Nanoseconds when, std::function<void()>&& action);
  EventId ScheduleIn(Nanoseconds delay, std::function<void()>&& action) {
    return ScheduleAt(now_ + delay, std::move(action));
  }
  EventId ScheduleAt(Nanoseconds when, Callback callback, void* context) {
    return Insert(when, callback, context, false);
  }
  // A member function of `object` as the event: ScheduleIn<&Device::OnTick>(delay, this).
  template <auto kMember, class T>
  EventId ScheduleAt(Nanoseconds when, T* object) {
    return ScheduleAt(
        when, [](void* o) { (static_cast<T*>(o)->*kMember)(); }, object);
  }
  template <auto kMember, class T>
  EventId ScheduleIn(Nanoseconds delay, T* object) {
    return ScheduleAt<kMember>(now_ + delay, object);
  }
  void Cancel(EventId id);
  bool HasEvents() const { return !events_.empty(); }
  Nanoseconds NextEventTime() const { return events_.empty() ? INT64_MAX : events_.back().when; }

  // Moves time to `when`, running every event due on the way in order.
  void AdvanceTo(Nanoseconds when) {
    if (HasEventBy(when)) {
      RunEventsTo(when);
    } else if (when > now_) {
      now_ = when;
      if (mode_ == Mode::Real) Pace();
    }
  }
  // Runs the events that are due now.
  void RunDue() {
    while (HasEventBy(now_)) RunNext();
  }

  // How the real clock waits for the host's clock to catch up: the thread sleeps unless a
  // host puts its own wait here (a browser page must give control back to its event loop).
  using Sleeper = void (*)(std::chrono::steady_clock::time_point until);
  static void set_sleeper(Sleeper sleeper);

 private:
  struct Event {
    Nanoseconds when;
    EventId id;
    Callback callback;
    void* context;
    bool owned;  // the context is a std::function of ScheduleAt's, run and freed by the clock
    bool RunsAfter(const Event& o) const { return when != o.when ? when > o.when : id > o.id; }
  };
  bool HasEventBy(Nanoseconds t) const { return !events_.empty() && events_.back().when <= t; }
  EventId Insert(Nanoseconds when, Callback callback, void* context, bool owned);
  void RunEventsTo(Nanoseconds when);
  // Takes the earliest event off the queue, then runs it (it may schedule and cancel).
  void RunNext() {
    const Event e = events_.back();
    events_.pop_back();
    if (e.owned) {
      RunOwned(static_cast<std::function<void()>*>(e.context));
    } else {
      e.callback(e.context);
    }
  }
  void RunOwned(std::function<void()>* action);
  void Pace();

  Mode mode_;
  Nanoseconds now_ = 0;
  EventId next_id_ = 1;
  // Pending events, the earliest last. A machine has a handful at a time (a timer, the
  // retrace, a sound chunk, keys), so a sorted array beats a tree.
  std::vector<Event> events_;
  // The std::function events running now, innermost last: the clock frees one whose run
  // unwinds (no cleanup on the way out, which the web build would pay for at every event).
  std::vector<std::function<void()>*> running_;
  std::chrono::steady_clock::time_point wall_start_ = std::chrono::steady_clock::now();
  Nanoseconds wall_offset_ = 0;
  double speed_ = 1;
};

}  // namespace pc
