// A clock that stands still at a time the test sets (tests only).
#pragma once

#include <functional>

#include "platform/clock.h"

namespace platform::testing {

class FakeClock final : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(LocalTime t) : time_(t) {}
  // A date at 12:00:00.00; the weekday is worked out from the date.
  static LocalTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);
  LocalTime now() override { return time_; }
  void set(LocalTime t) { time_ = t; }
  // Does not wait: adds to sleptMs() and calls the hook the test set, if any.
  void sleepMs(int milliseconds) override {
    slept_ += milliseconds;
    if (onSleep_) onSleep_(slept_);
  }
  int sleptMs() const { return slept_; }
  // Called with the total slept so far after each sleep.
  void onSleep(std::function<void(int)> hook) { onSleep_ = std::move(hook); }

 private:
  LocalTime time_ = at(2002, 12, 21);
  int slept_ = 0;
  std::function<void(int)> onSleep_;
};

}  // namespace platform::testing
