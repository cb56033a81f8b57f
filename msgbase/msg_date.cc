#include "msgbase/msg_date.h"

#include <array>

namespace msgbase {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

uint16_t word(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint32_t bits(int v) { return static_cast<uint32_t>(v); }
// A value of a 16-bit date or time field.
int16_t field16(int v) { return static_cast<int16_t>(v); }

}  // namespace

void nowDateTime(platform::Clock& clock, MsgDateTime* out) {
  platform::LocalTime t = clock.now();
  out->year = field16(t.year);
  out->month = field16(t.month);
  out->day = field16(t.day);
  out->hour = field16(t.hour);
  out->minute = field16(t.minute);
  out->second = field16(t.second);
  out->hundredths = field16(t.hundredths);
}

MsgStamp packStamp(const MsgDateTime& d) {
  MsgStamp s;
  // 2002-01-05 gives 22 << 9, 1 << 5 and 5, together 0x2C25. The month is not masked, so one above
  // 15 would reach into the year bits; years outside 1980 to 2107 wrap.
  s.date = word((bits(d.year - 1980) << 9) | (bits(d.month) << 5) | (bits(d.day) & 0x1F));
  s.time = word((bits(d.hour) << 11) | ((bits(d.minute) & 0x3F) << 5) | (bits(d.second / 2) & 0x1F));
  return s;
}

void unpackStamp(MsgStamp s, MsgDateTime* d) {
  d->year = field16((s.date >> 9) + 1980);
  d->month = field16((s.date >> 5) & 0x0F);
  d->day = field16(s.date & 0x1F);
  d->hour = field16(s.time >> 11);
  d->minute = field16((s.time >> 5) & 0x3F);
  d->second = field16((s.time & 0x1F) * 2);
}

uint32_t packDosTime(const MsgDateTime& d) {
  // Without masks an excess value spills upward: day 32 sets the lowest month bit.
  uint32_t date = word((bits(d.year - 1980) << 9) | (bits(d.month) << 5) | bits(d.day));
  uint32_t time = word((bits(d.hour) << 11) | (bits(d.minute) << 5) | bits(d.second / 2));
  return (date << 16) | time;
}

void unpackDosTime(uint32_t t, MsgDateTime* d) { unpackStamp(MsgStamp{word(t >> 16), word(t)}, d); }

int32_t julianDay(const MsgDateTime& d) {
  // January and February count as months 10 and 11 of the previous year, so the leap day falls at
  // the end of the counted year and month lengths follow one formula.
  int64_t a = (14 - d.month) / 12;
  int64_t y = d.year + 4800 - a;
  int64_t m = d.month + 12 * a - 3;
  int64_t jd = d.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<int32_t>(jd);
}

void fromJulianDay(int32_t jd, int16_t* day, int16_t* month, int16_t* year) {
  int64_t a = static_cast<int64_t>(jd) + 32044;
  // Undoes julianDay step by step: b is the century, d the year within it, e the day within a year
  // that starts in March, and m the month counted from March.
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  *day = static_cast<int16_t>(e - (153 * m + 2) / 5 + 1);
  *month = static_cast<int16_t>(m + 3 - 12 * (m / 10));
  *year = static_cast<int16_t>(100 * b + d - 4800 + m / 10);
}

int32_t toUnixTime(const MsgDateTime& d) {
  int64_t t = (static_cast<int64_t>(julianDay(d)) - 2440588) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
  // The sum is formed in 64 bits and cut to its low 32, so times after 2038-01-19 03:14:07 wrap to
  // negative values.
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}

void fromUnixTime(int32_t t, MsgDateTime* d) {
  // Floor division, so that times before 1970 keep a time of day in range.
  int32_t days = t / 86400;
  int32_t rest = t % 86400;
  // Division truncates toward zero, so -1 gives day 0 and rest -1; the correction makes it day -1
  // and 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  fromJulianDay(days + 2440588, &d->day, &d->month, &d->year);
  d->hour = field16(rest / 3600);
  d->minute = field16(rest / 60 % 60);
  d->second = field16(rest % 60);
}

Str255 monthName(int month) {
  return month >= 1 && month <= 12 ? Str255(kMonthNames[static_cast<std::size_t>(month - 1)]) : Str255("???");
}

uint16_t monthNumber(std::string_view text) {
  if (text.size() != 3) return 0;
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < 3; ++k) {
      char c = text[k];
      // Only ASCII letters are folded, independent of the locale.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      char want = kMonthNames[i][k];
      if (want >= 'a' && want <= 'z') want = static_cast<char>(want - 'a' + 'A');
      if (c != want) same = false;
    }
    if (same) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

// The result has two digits only for 1900 to 2099; 2105 gives 105.
int twoDigitYear(int year) { return year >= 2000 ? year - 2000 : year - 1900; }

// Only 1971 to 2070 survive the way through twoDigitYear and back; 1970 becomes 70 and returns as
// 2070.
int fourDigitYear(int value) { return value <= 70 ? value + 2000 : value + 1900; }

namespace {

std::string twoDigits(int n) { return n >= 0 && n <= 9 ? "0" + std::to_string(n) : std::to_string(n); }

}  // namespace

std::string msgDateText(const MsgDateTime& d) {
  constexpr std::size_t kMaxDateText = 19;
  std::string s = twoDigits(d.day) + " " + monthName(d.month).str() + " " + twoDigits(twoDigitYear(d.year)) +
                  "  " + twoDigits(d.hour) + ":" + twoDigits(d.minute) + ":" + twoDigits(d.second);
  // Fields of two digits give exactly 19 characters, as in "05 Jan 02  13:07:09"; a longer field,
  // such as year 105, costs the last characters of the seconds.
  if (s.size() > kMaxDateText) s.resize(kMaxDateText);
  return s;
}

}  // namespace msgbase
