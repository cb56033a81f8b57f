// The clock seam: local date and time. The program reads "now" only through
// a Clock, so tests can fix today's date.
#pragma once

#include <cstdint>

namespace platform {

// A local calendar date and time as the clock or a file stamp gives it.
struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;  // 0 = Sunday .. 6 = Saturday
  // The zone's offset from UTC at that moment, in minutes east of it
  // (summer time included): +180 for Moscow, -300 for New York in winter.
  int utcOffsetMinutes = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // Waits about this long; the only way the program waits (for a lock that
  // another program holds), so tests can let time pass without waiting. A
  // clock that cannot wait (a fixed one) returns at once.
  virtual void sleepMs(int /*milliseconds*/) {}
};

// The machine's clock in the local time zone.
class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  void sleepMs(int milliseconds) override;
};

// Converts seconds since the Unix epoch to local time (the machine's zone).
LocalTime localTimeOf(int64_t unixSeconds);

// DOS packed file time: date word in the high half, time word in the low half.
uint32_t dosFileTime(const LocalTime& t);

}  // namespace platform
