// A clock that stands still at a time the test sets (tests only).
#pragma once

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

 private:
  LocalTime time_ = at(2002, 12, 21);
};

}  // namespace platform::testing
