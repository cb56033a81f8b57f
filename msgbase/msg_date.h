// The date and time forms of message headers: the library's date record,
// its packed 4-byte stamp, DOS file times, Julian days, Unix times, month
// names and the date text of stored headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/str_n.h"

namespace msgbase {

using platform::Str255;

struct MsgDateTime {
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int16_t hundredths = 0;
  int16_t day = 1;
  int16_t month = 1;
  int16_t year = 1980;  // four digits
  friend bool operator==(const MsgDateTime&, const MsgDateTime&) = default;
};

// The packed date of message headers: stored as the DOS date word, then the
// DOS time word (read as a 32-bit little-endian number the date is the low
// half; the reverse of a DOS file time).
struct MsgStamp {
  uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 second / 2
  friend bool operator==(const MsgStamp&, const MsgStamp&) = default;
};

// The clock's time: date, time and hundredths.
void nowDateTime(platform::Clock& clock, MsgDateTime* out);
// Minute, second / 2 and day are masked to their widths.
MsgStamp packStamp(const MsgDateTime& d);
// Fills date and time; seconds come out even; hundredths are left as they were.
void unpackStamp(MsgStamp s, MsgDateTime* d);
// DOS file time (time word low, date word high), without masking.
uint32_t packDosTime(const MsgDateTime& d);
void unpackDosTime(uint32_t t, MsgDateTime* d);
// Julian day number of the Gregorian date; 1970-01-01 gives 2440588.
int32_t julianDay(const MsgDateTime& d);
void fromJulianDay(int32_t jd, int16_t* day, int16_t* month, int16_t* year);
// Seconds since 1970-01-01 00:00 of the local date and time as they stand.
int32_t toUnixTime(const MsgDateTime& d);
void fromUnixTime(int32_t t, MsgDateTime* d);
Str255 monthName(int month);                  // "Jan".."Dec", "???" otherwise
uint16_t monthNumber(std::string_view text);  // whole text, any case; 0 when none
int twoDigitYear(int year);
int fourDigitYear(int value);
// The date text that *.MSG and Squish headers store: "DD Mon YY  HH:MM:SS"
// (two-digit fields, two spaces before the time), cut to 19 characters so
// that it fits a 20-byte field with its NUL.
std::string msgDateText(const MsgDateTime& d);

}  // namespace msgbase
