/*
 * Checks the calendar functions on fixed dates, mostly through tables of cases whose trace
 * identifies the failing row. Dates come from d() and the days for periodDue from FakeClock, so
 * the real date plays no part. One test runs daysBack and daysBetween against each other, which
 * keeps the period's dates and the stamps' ages in step.
 */
#include "util/calendar.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_clock.h"

namespace util {
namespace {

using platform::testing::FakeClock;

// The casts are needed because braces refuse to narrow an int to int16_t. Nothing is checked, so
// impossible dates such as 32.1 or month 13 can be built for the tests.
CalDate d(int day, int month, int year) {
  return CalDate{static_cast<int16_t>(day), static_cast<int16_t>(month), static_cast<int16_t>(year)};
}

// 1.3.2004 less one day is 28.2 although 2004 is a leap year, and a negative count leaves the date
// as it is.
TEST(Calendar, DaysBack) {
  struct Case {
    CalDate from;
    int n;
    CalDate want;
  } cases[] = {
      {d(21, 12, 2002), 31, d(20, 11, 2002)}, {d(1, 3, 2004), 1, d(28, 2, 2004)},
      {d(5, 1, 2003), 10, d(26, 12, 2002)},   {d(1, 1, 2003), 1, d(31, 12, 2002)},
      {d(1, 1, 2003), 0, d(1, 1, 2003)},      {d(1, 1, 2003), -5, d(1, 1, 2003)},
      {d(15, 6, 2002), 365, d(15, 6, 2001)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(formatDate(c.from).str() + " - " + std::to_string(c.n));
    EXPECT_EQ(c.want, daysBack(c.from, c.n));
  }
}

TEST(Calendar, DaysBetween) {
  // An earlier day of 0 is accepted and gives 5 - 0 = 5, while a later day of 0, an earlier day of
  // 32 and the months 0 and 13 give 0. The century row comes out as -29036.
  struct Case {
    CalDate later, earlier;
    int want;
  } cases[] = {
      {d(5, 1, 2002), d(10, 12, 2001), 26},
      {d(21, 12, 2002), d(20, 11, 2002), 31},
      {d(1, 3, 2004), d(28, 2, 2004), 1},
      {d(1, 1, 2002), d(31, 12, 2001), 1},
      {d(1, 1, 2002), d(1, 1, 2002), 0},
      {d(1, 1, 2002), d(2, 1, 2002), -1},
      {d(1, 0, 2002), d(1, 1, 2002), 0},
      {d(1, 13, 2002), d(1, 1, 2002), 0},
      {d(0, 1, 2002), d(1, 1, 2001), 0},
      {d(5, 1, 2002), d(0, 1, 2002), 5},
      {d(5, 1, 2002), d(32, 1, 2002), 0},
      {d(1, 1, 2002), d(1, 13, 2001), 0},
      // A century is 36500 days, which wraps in the signed 16-bit result.
      {d(1, 1, 2100), d(1, 1, 2000), 36500 - 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(formatDate(c.earlier).str() + " -> " + formatDate(c.later).str());
    EXPECT_EQ(c.want, daysBetween(c.later, c.earlier));
  }
}

TEST(Calendar, DaysBackAndDaysBetweenAgree) {
  CalDate today = d(3, 2, 2005);
  // The largest n is 798, which reaches 27.11.2002 and so crosses the end of February twice, once
  // in a leap year.
  for (int n = 0; n < 800; n += 7) {
    SCOPED_TRACE(n);
    EXPECT_EQ(n, daysBetween(today, daysBack(today, n)));
  }
}

TEST(Calendar, InPeriodBoundsIncluded) {
  CalDate today = d(21, 12, 2002);
  // The time of day is fixed because the age depends on day, month and year alone.
  auto stamp = [](int day, int month, int year) {
    return DateTimeRec{
        static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day), 10, 0, 0};
  };
  Period def = makePeriod(today, 31, 0);
  EXPECT_EQ(d(20, 11, 2002), def.start);
  EXPECT_EQ(today, def.end);
  EXPECT_TRUE(inPeriod(stamp(20, 11, 2002), today, def));
  // This stamp is 32 days old, one more than the start bound allows.
  EXPECT_FALSE(inPeriod(stamp(19, 11, 2002), today, def));
  EXPECT_FALSE(inPeriod(stamp(22, 12, 2002), today, def));  // tomorrow
  EXPECT_TRUE(inPeriod(stamp(0, 0, 0), today, def));        // invalid date counts as today

  // Equal bounds pick out a single day: 14.12 has age 7, 15.12 only 6.
  Period seven = makePeriod(today, 7, 7);
  EXPECT_TRUE(inPeriod(stamp(14, 12, 2002), today, seven));
  EXPECT_FALSE(inPeriod(stamp(15, 12, 2002), today, seven));
  Period lastTwo = makePeriod(today, 2, 0);
  EXPECT_TRUE(inPeriod(stamp(19, 12, 2002), today, lastTwo));
  EXPECT_TRUE(inPeriod(stamp(21, 12, 2002), today, lastTwo));
  EXPECT_FALSE(inPeriod(stamp(18, 12, 2002), today, lastTwo));
  Period todayOnly = makePeriod(today, 0, 0);
  EXPECT_TRUE(inPeriod(stamp(21, 12, 2002), today, todayOnly));
  EXPECT_FALSE(inPeriod(stamp(20, 12, 2002), today, todayOnly));
}

TEST(Calendar, FormatDate) {
  EXPECT_EQ("09.07.2002", formatDate(d(9, 7, 2002)).str());
  EXPECT_EQ("05.01.2002", formatDate(d(5, 1, 2002)).str());
  Period p = makePeriod(d(21, 12, 2002), 31, 0);
  EXPECT_EQ("20.11.2002 -> 21.12.2002", formatDate(p.start).str() + " -> " + formatDate(p.end).str());
}

TEST(Calendar, PeriodDue) {
  // 2002-12-01 is a Sunday, 2002-12-02 a Monday, 2002-12-05 a Thursday.
  auto sun1 = FakeClock::at(2002, 12, 1), mon2 = FakeClock::at(2002, 12, 2), thu5 = FakeClock::at(2002, 12, 5);
  auto jan1 = FakeClock::at(2003, 1, 1), mon15 = FakeClock::at(2002, 7, 15);
  // DAILY matches in any letter case, but "monthly" does not. A bare MONTHLY means the 1st, WEEKLY
  // Monday and YEARLY 1 January, and YEARLY with a list of years still needs that date. "WEEKLY 1
  // X" is due on Sunday because X reads as 0.
  struct Case {
    const char* rule;
    platform::LocalTime day;
    bool due;
  } cases[] = {
      {"DAILY", thu5, true},
      {"daily", thu5, true},
      {"DAILY 5", thu5, false},
      {"MONTHLY", sun1, true},
      {"MONTHLY", mon2, false},
      {"monthly", sun1, false},
      {"MONTHLY 1 15", mon15, true},
      {"MONTHLY 1 15", thu5, false},
      {"MONTHLY 15", mon15, false},
      {"WEEKLY", mon2, true},
      {"WEEKLY", sun1, false},
      {"WEEKLY 1 4", thu5, true},
      {"WEEKLY 1 4", mon2, true},
      {"WEEKLY 1 4", sun1, false},
      {"WEEKLY 1 X", sun1, true},
      {"WEEKLY 1 X", mon2, true},
      {"WEEKLY 5", thu5, false},
      {"YEARLY", jan1, true},
      {"YEARLY", sun1, false},
      {"YEARLY 2002 2003", jan1, true},
      {"YEARLY 2001 2002", jan1, false},
      {"YEARLY 2002 2003", FakeClock::at(2002, 1, 1), true},
      {"YEARLY 2002 2003", FakeClock::at(2004, 1, 1), false},
      {"YEARLY 2002 2003", FakeClock::at(2003, 1, 2), false},
      {"Daily", thu5, true},
      {"HOURLY", thu5, false},
      {"", thu5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " on day " + std::to_string(c.day.day));
    EXPECT_EQ(c.due, periodDue(c.rule, c.day));
  }
}

TEST(Calendar, ListHasNumber) {
  EXPECT_TRUE(listHasNumber("3 7", 7));
  EXPECT_TRUE(listHasNumber("  3   7  ", 3));
  // A single word is refused even when it is the number sought.
  EXPECT_FALSE(listHasNumber("7", 7));
  EXPECT_FALSE(listHasNumber("", 0));
  EXPECT_FALSE(listHasNumber("3 8", 7));
}

}  // namespace
}  // namespace util
