/*
 * Turns Unix seconds into local calendar time and packs that into a DOS stamp; the system clock
 * takes seconds and hundredths from one reading, so both belong to the same instant.
 */
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>

namespace platform {

namespace {
LocalTime fromTm(const struct tm& tm) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  // A leap second can arrive as 60 and is held at 59.
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  t.weekday = tm.tm_wday;
  t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
  return t;
}
}  // namespace

LocalTime localTimeOf(int64_t unixSeconds) {
  time_t s = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  if (localtime_r(&s, &tm) == nullptr) return LocalTime{};
  return fromTm(tm);
}

LocalTime SystemClock::now() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  LocalTime t = localTimeOf(tv.tv_sec);
  t.hundredths = static_cast<int>(tv.tv_usec / 10000);
  return t;
}

void SystemClock::sleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec left {
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
  };
  // A signal ends the sleep early with EINTR and leaves the unslept time in left, so the loop
  // waits only for the remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint32_t dosFileTime(const LocalTime& t) {
  // The year has seven bits, so it is held to 0..127: 2024 gives 44.
  int year = t.year < 1980 ? 0 : (t.year > 2107 ? 127 : t.year - 1980);
  uint32_t date = static_cast<uint32_t>((year << 9) | (t.month << 5) | t.day);
  uint32_t time = static_cast<uint32_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return (date << 16) | time;
}

}  // namespace platform
