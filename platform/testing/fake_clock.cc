#include "platform/testing/fake_clock.h"

namespace platform::testing {

LocalTime FakeClock::at(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  // Sakamoto's rule for the day of the week of a Gregorian date.
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = month < 3 ? year - 1 : year;
  t.weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[(month + 11) % 12] + day) % 7;
  return t;
}

}  // namespace platform::testing
