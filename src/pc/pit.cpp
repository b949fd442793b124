/*
 * Runs the timer as a chain of clock events: Start sets the first period, and each period end
 * schedules the next before it calls irq0_. Port writes only assemble a count into
 * pending_divisor_, which waits for OnPeriodEnd. No counter ticks in between; port reads work the
 * count out from the time since period_start_.
 */
#include "pc/pit.h"

namespace pc {

namespace {
Nanoseconds ClocksToNs(uint64_t clocks) { return Nanoseconds((__int128(clocks) * kSecond) / Pit::kInputHz); }
}  // namespace

Pit::Pit(Clock& clock, std::function<void()> irq0) : clock_(clock), irq0_(std::move(irq0)) {}

void Pit::Start() {
  divisor_ = kBiosDivisor;
  period_start_ = clock_.now();
  ScheduleNext();
}

void Pit::ScheduleNext() {
  event_ = clock_.ScheduleAt<&Pit::OnPeriodEnd>(period_start_ + ClocksToNs(divisor_), this);
}

void Pit::OnPeriodEnd() {
  // Advances by the divisor just finished, so this comes before the pending one is adopted.
  // Stepping from the old start, not from clock_.now(), keeps a late callback from shifting later
  // periods.
  period_start_ += ClocksToNs(divisor_);
  ++periods_;
  if (pending_divisor_) {
    divisor_ = pending_divisor_;
    pending_divisor_ = 0;
  }
  ScheduleNext();
  irq0_();
}

uint16_t Pit::CurrentCount() const {
  Nanoseconds into = clock_.now() - period_start_;
  uint64_t clocks = uint64_t((__int128(into) * kInputHz) / kSecond);
  uint32_t left = clocks >= divisor_ ? 1 : divisor_ - uint32_t(clocks);
  // Mode 3 counts down by two through each half of the period.
  uint32_t half = divisor_ / 2;
  // With divisor 100 and 30 clocks gone, left is 70 and half 50, giving 40; with 60 gone, left is
  // 40, giving 80.
  uint32_t value = left > half ? (left - half) * 2 : left * 2;
  return uint16_t(value & 0xFFFE);
}

uint8_t Pit::ReadPort(uint16_t port) {
  if (port != kChannel0) return 0xFF;
  uint16_t value = latched_ ? latch_ : CurrentCount();
  uint8_t out;
  if (access_ == 1) {
    out = uint8_t(value);
    latched_ = false;
  } else if (access_ == 2) {
    out = uint8_t(value >> 8);
    latched_ = false;
  } else {
    out = read_high_ ? uint8_t(value >> 8) : uint8_t(value);
    if (read_high_) latched_ = false;
    read_high_ = !read_high_;
  }
  return out;
}

void Pit::WritePort(uint16_t port, uint8_t value) {
  if (port == kControl) {
    if ((value >> 6) != 0) return;  // only channel 0 is modelled
    int access = (value >> 4) & 3;
    if (access == 0) {
      latch_ = CurrentCount();
      latched_ = true;
      read_high_ = false;
      return;
    }
    access_ = access;
    write_high_ = false;
    read_high_ = false;
    return;
  }
  if (port != kChannel0) return;
  bool complete = true;
  if (access_ == 1) {
    new_count_ = value;
  } else if (access_ == 2) {
    new_count_ = uint16_t(value << 8);
  } else if (!write_high_) {
    new_count_ = value;
    write_high_ = true;
    // Nothing becomes pending on the low byte alone, so half a count never takes effect.
    complete = false;
  } else {
    new_count_ = uint16_t(new_count_ | (value << 8));
    write_high_ = false;
  }
  if (complete) pending_divisor_ = new_count_ == 0 ? kBiosDivisor : new_count_;
}

}  // namespace pc
