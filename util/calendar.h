// The program's own calendar: whole days, every year 365 days, February 28.
// Going back from today and measuring a stamp's age use the same calendar,
// so the two always agree.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/str_n.h"

namespace util {

struct CalDate {
  int16_t day = 1;
  int16_t month = 1;
  int16_t year = 1980;
  friend bool operator==(const CalDate&, const CalDate&) = default;
};

// A ticket's time stamp as the statistics record keeps it.
struct DateTimeRec {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  friend bool operator==(const DateTimeRec&, const DateTimeRec&) = default;
};

// The report period: its two bounds in days back and the dates they give.
struct Period {
  int16_t startDaysBack = 31;
  int16_t endDaysBack = 0;
  CalDate start;
  CalDate end;
};

CalDate calDateOf(const platform::LocalTime& t);
DateTimeRec dateTimeRecOf(const platform::LocalTime& t);
CalDate daysBack(CalDate date, int n);
// Days from earlier to later; 0 when a month is outside 1..12, the later day
// outside 1..31 or the earlier day outside 0..31. 16-bit signed arithmetic.
int16_t daysBetween(CalDate later, CalDate earlier);
// Period from today and the two bounds.
Period makePeriod(CalDate today, int16_t startDaysBack, int16_t endDaysBack);
// The stamp's age in days from today (daysBetween: 0 for an invalid date).
int stampAge(const DateTimeRec& stamp, CalDate today);
// endDaysBack <= age(stamp) <= startDaysBack, age measured from today.
bool inPeriod(const DateTimeRec& stamp, CalDate today, const Period& period);
platform::Str255 formatDate(CalDate date);  // DD.MM.YYYY
// DAILY / WEEKLY / MONTHLY / YEARLY rule due on the given day.
bool periodDue(std::string_view rule, const platform::LocalTime& today);
bool listHasNumber(std::string_view list, int n);

}  // namespace util
