/*
 * Walks dates back and counts the days between them through one month table; that count gives a
 * stamp's age, which decides whether it falls in a report period. A year has 365 days here, so 29
 * February and 1 March come out at the same age. The rule functions at the end do no date
 * arithmetic: they compare a rule's words and numbers with the fields of the given day.
 */
#include "util/calendar.h"

#include "util/text_util.h"

namespace util {

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days of the months before m (1..12) in the 365-day year.
int daysBeforeMonth(int m) {
  int sum = 0;
  for (int i = 1; i < m; ++i) sum += kMonthDays[i - 1];
  return sum;
}

}  // namespace

CalDate calDateOf(const platform::LocalTime& t) {
  return CalDate{static_cast<int16_t>(t.day), static_cast<int16_t>(t.month), static_cast<int16_t>(t.year)};
}

DateTimeRec dateTimeRecOf(const platform::LocalTime& t) {
  return DateTimeRec{static_cast<uint16_t>(t.year),   static_cast<uint16_t>(t.month),
                     static_cast<uint16_t>(t.day),    static_cast<uint16_t>(t.hour),
                     static_cast<uint16_t>(t.minute), static_cast<uint16_t>(t.second)};
}

// Takes one day off per pass, so an n of 0 or less gives the date back unchanged. One step from
// 1.3 gives 28.2, and one from 1.1.1980 gives 31.12.1979.
CalDate daysBack(CalDate date, int n) {
  // A date outside the calendar is stepped as if its month were clamped,
  // so that a broken date never indexes past the month table.
  for (int i = 0; i < n; ++i) {
    if (date.day > 1) {
      --date.day;
    } else if (date.month > 1) {
      --date.month;
      if (date.month > 12) date.month = 12;
      date.day = static_cast<int16_t>(kMonthDays[date.month - 1]);
    } else {
      date.month = 12;
      date.day = 31;
      --date.year;
    }
  }
  return date;
}

int16_t daysBetween(CalDate later, CalDate earlier) {
  if (later.month < 1 || later.month > 12 || earlier.month < 1 || earlier.month > 12) return 0;
  if (later.day < 1 || later.day > 31 || earlier.day < 0 || earlier.day > 31) return 0;
  // From 27 February to 5 March of one year: 0 + 59 - 31 + (5 - 27) = 6.
  int days = 365 * (later.year - earlier.year) + daysBeforeMonth(later.month) - daysBeforeMonth(earlier.month) +
             (later.day - earlier.day);
  // Spans past 32767 days wrap: 90 years are 32850 days and come out as -32686.
  return static_cast<int16_t>(days);  // 16-bit signed arithmetic, as the stores expect
}

Period makePeriod(CalDate today, int16_t startDaysBack, int16_t endDaysBack) {
  return Period{startDaysBack, endDaysBack, daysBack(today, startDaysBack), daysBack(today, endDaysBack)};
}

int stampAge(const DateTimeRec& stamp, CalDate today) {
  CalDate when{static_cast<int16_t>(stamp.day), static_cast<int16_t>(stamp.month),
               static_cast<int16_t>(stamp.year)};
  return daysBetween(today, when);
}

bool inPeriod(const DateTimeRec& stamp, CalDate today, const Period& period) {
  // A stamp with an invalid date has age 0 and so counts as one of today, while a stamp from next
  // week has a negative age and lies outside a period that ends at 0.
  const int age = stampAge(stamp, today);
  return period.endDaysBack <= age && age <= period.startDaysBack;
}

platform::Str255 formatDate(CalDate date) {
  platform::Str255 s = util::padZeros(util::numberText(date.day), 2);
  s += ".";
  s += util::padZeros(util::numberText(date.month), 2);
  s += ".";
  s += util::numberText(date.year);
  return s;
}

bool listHasNumber(std::string_view list, int n) {
  if (util::firstWord(list) == util::dropFirstWord(list)) return false;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t j = list.find(' ', i);
    if (j == std::string_view::npos) j = list.size();
    // Trailing spaces leave an empty last word; j > i keeps it from being read as a number.
    if (j > i && util::numberOrZero(list.substr(i, j - i)) == n) return true;
    i = j;
  }
  return false;
}

bool periodDue(std::string_view rule, const platform::LocalTime& today) {
  bool due = util::upperCase866(rule) == std::string_view("DAILY");
  platform::Str255 word = util::firstWord(rule);
  platform::Str255 rest = util::dropFirstWord(rule);
  // A lone word is its own rest, so the two are equal when no list follows.
  bool alone = word == rest;
  if (word == std::string_view("YEARLY")) {
    due = (listHasNumber(rest, today.year) || alone) && today.month == 1 && today.day == 1;
  } else if (word == std::string_view("MONTHLY")) {
    // "MONTHLY 1 15" is due on the 1st and the 15th, "MONTHLY" alone on the 1st.
    due = listHasNumber(rest, today.day) || (alone && today.day == 1);
  } else if (word == std::string_view("WEEKLY")) {
    due = listHasNumber(rest, today.weekday) || (alone && today.weekday == 1);
  }
  return due;
}

}  // namespace util
