#include "msgbase/msg_date.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/testing/library_env.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

MsgDateTime at(int year, int month, int day, int hour, int minute, int second) {
  return testing::dateTime(year, month, day, hour, minute, second);
}

TEST(MsgDate, MonthsAndYears) {
  EXPECT_EQ("Jan", monthName(1));
  EXPECT_EQ("Dec", monthName(12));
  EXPECT_EQ("???", monthName(13));
  EXPECT_EQ("???", monthName(0));
  EXPECT_EQ(1, monthNumber("jan"));
  EXPECT_EQ(12, monthNumber("DEC"));
  EXPECT_EQ(0, monthNumber("January"));
  EXPECT_EQ(0, monthNumber(""));
  struct Case {
    int in, want;
  };
  for (Case c : {Case{1999, 99}, Case{2002, 2}, Case{2000, 0}, Case{1980, 80}})
    EXPECT_EQ(c.want, twoDigitYear(c.in));
  // 70 and 71 lie on either side of the pivot, so a shift by one year in the comparison would show
  // here.
  for (Case c : {Case{70, 2070}, Case{71, 1971}, Case{0, 2000}, Case{99, 1999}})
    EXPECT_EQ(c.want, fourDigitYear(c.in));
}

TEST(MsgDate, StampPacking) {
  MsgStamp s = packStamp(at(2002, 1, 5, 13, 7, 9));
  EXPECT_EQ(0x2C25, s.date);
  EXPECT_EQ(0x68E4, s.time);
  MsgDateTime back;
  // A value unlike the default of 0 is needed to tell a field left alone from one that was reset.
  back.hundredths = 42;
  unpackStamp(s, &back);
  EXPECT_EQ(at(2002, 1, 5, 13, 7, 8).second, back.second);
  EXPECT_EQ(2002, back.year);
  EXPECT_EQ(1, back.month);
  EXPECT_EQ(5, back.day);
  EXPECT_EQ(13, back.hour);
  EXPECT_EQ(7, back.minute);
  EXPECT_EQ(42, back.hundredths);  // left as it was
  EXPECT_EQ(29, packStamp(at(1999, 12, 31, 23, 59, 58)).time & 0x1F);
  // Minute, second and day are masked; the DOS file time is not.
  EXPECT_EQ(packStamp(at(2002, 1, 5, 13, 0, 0)).time, packStamp(at(2002, 1, 5, 13, 64, 64)).time);
  // The same two words as in the stamp above, but with the date in the high half.
  EXPECT_EQ(0x2C2568E4u, packDosTime(at(2002, 1, 5, 13, 7, 9)));
  MsgDateTime fromDos;
  unpackDosTime(0x2C2568E4u, &fromDos);
  EXPECT_EQ(5, fromDos.day);
  EXPECT_EQ(8, fromDos.second);
}

TEST(MsgDate, JulianAndUnixDays) {
  struct Case {
    MsgDateTime d;
    int32_t julian, unix;
  };
  // 2000-02-29 exists only through the 400-year rule, and the last case is the largest time a
  // signed 32-bit value can hold.
  const Case cases[] = {
      {at(1970, 1, 1, 0, 0, 0), 2440588, 0},           {at(2000, 1, 1, 0, 0, 0), 2451545, 946684800},
      {at(2000, 2, 29, 12, 0, 1), 2451604, 951825601}, {at(2002, 12, 21, 23, 59, 59), 2452630, 1040515199},
      {at(2038, 1, 19, 3, 14, 7), 2465443, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unix);
    EXPECT_EQ(c.julian, julianDay(c.d));
    EXPECT_EQ(c.unix, toUnixTime(c.d));
    MsgDateTime back;
    fromUnixTime(c.unix, &back);
    // Compares the whole record; fromUnixTime does not write hundredths, so they keep their
    // default of 0.
    EXPECT_EQ(c.d, back);
    int16_t day = 0, month = 0, year = 0;
    fromJulianDay(c.julian, &day, &month, &year);
    EXPECT_EQ(c.d.day, day);
    EXPECT_EQ(c.d.month, month);
    EXPECT_EQ(c.d.year, year);
  }
  MsgDateTime before;
  // A negative time must land on the previous day with a time of day in range, not on day 0 with
  // negative fields.
  fromUnixTime(-1, &before);
  EXPECT_EQ(at(1969, 12, 31, 23, 59, 59), before);
}

class MsgDateClock : public LibraryTest {};

TEST_F(MsgDateClock, NowComesFromTheClock) {
  setClock(2002, 1, 5, 13, 7, 9, 55);
  MsgDateTime d;
  nowDateTime(clock_, &d);
  EXPECT_EQ(at(2002, 1, 5, 13, 7, 9).second, d.second);
  EXPECT_EQ(2002, d.year);
  EXPECT_EQ(55, d.hundredths);
}

}  // namespace
}  // namespace msgbase
