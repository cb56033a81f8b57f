#include "msgbase/msg_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "msgbase/testing/library_env.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

platform::FidoAddr addr(int zone, int net, int node, int point) {
  return platform::FidoAddr{static_cast<int16_t>(zone), static_cast<int16_t>(net), static_cast<int16_t>(node),
                  static_cast<int16_t>(point)};
}

MsgDateTime at(int year, int month, int day, int hour, int minute, int second) {
  return testing::dateTime(year, month, day, hour, minute, second);
}

TEST(MsgUtilAddress, TextForms) {
  EXPECT_EQ("2:345/6", addrText(addr(2, 345, 6, 0)));
  EXPECT_EQ("2:345/6.7", addrText(addr(2, 345, 6, 7)));
  EXPECT_EQ("2:345/6.0", addrText4D(addr(2, 345, 6, 0)));
  EXPECT_EQ("2:345/6", addrText3D(addr(2, 345, 6, 7)));
  EXPECT_EQ("-1:0/-32768", addrText3D(addr(-1, 0, -32768, 0)));
}

TEST(MsgUtilAddress, ParseKeepsWhatTheTextDoesNotGive) {
  struct Case {
    const char* text;
    bool ok;
    platform::FidoAddr want;  // starting from 9:9/9.9
  };
  const Case cases[] = {
      {"2:345/6@fidonet", true, addr(2, 345, 6, 0)},
      {"2:345/6.7", true, addr(2, 345, 6, 7)},
      {"2:345/6.7@fidonet.org", true, addr(2, 345, 6, 7)},
      {"/345/6", true, addr(9, 345, 6, 0)},
      {"345/6", true, addr(9, 345, 6, 0)},
      {"345/6.1", true, addr(9, 345, 6, 1)},
      {"2:345", true, addr(9, 9, 9, 9)},
      {"12", true, addr(9, 9, 12, 0)},
      {"12.3", true, addr(9, 9, 12, 3)},
      {".5", true, addr(9, 9, 9, 5)},
      {"2::/", true, addr(2, 0, 0, 0)},
      {"2:345/6x", false, addr(9, 9, 9, 9)},
      {"", false, addr(9, 9, 9, 9)},
      {"@fidonet", false, addr(9, 9, 9, 9)},
      {"2:345/ 6", false, addr(9, 9, 9, 9)},
      {"2:99999/1", true, addr(2, static_cast<int16_t>(99999 & 0xFFFF), 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::FidoAddr a = addr(9, 9, 9, 9);
    EXPECT_EQ(c.ok, parseAddr(c.text, &a));
    EXPECT_EQ(c.want, a);
  }
}

TEST(MsgUtilAddress, CompareOrdersZoneNetNodePoint) {
  struct Case {
    platform::FidoAddr a, b;
    int32_t want;
  };
  const Case cases[] = {
      {addr(2, 5020, 1, 0), addr(2, 5020, 1, 0), 0},
      {addr(1, 9999, 9, 9), addr(2, 0, 0, 0), -1},
      {addr(2, 5020, 1, 1), addr(2, 5020, 1, 0), 1},
      {addr(2, -1, 0, 0), addr(2, 0, 0, 0), -1},  // signed
      {addr(2, 5020, 2, 0), addr(2, 5020, 10, 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(addrText4D(c.a).str() + " vs " + addrText4D(c.b).str());
    EXPECT_EQ(c.want, compareAddr(c.a, c.b));
    EXPECT_EQ(-c.want, compareAddr(c.b, c.a));
  }
  platform::FidoAddr a = addr(1, 2, 3, 4);
  clearAddr(&a);
  EXPECT_EQ(platform::kZeroAddress, a);
}

TEST(MsgUtilNumbers, TextToIntAndBack) {
  struct Case {
    const char* text;
    int16_t want;
  };
  const Case cases[] = {
      {"0", 0}, {"123", 123}, {"  42", 42}, {"-7", -7}, {"+7", 7}, {"", 0}, {"12a", 0},
      {"12 ", 0}, {"-", 0}, {"65536", 0}, {"65537", 1}, {"32768", -32768}, {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, textToInt(c.text));
  }
  EXPECT_EQ("-2147483648", intToText(INT32_MIN));
  EXPECT_EQ("0", intToText(0));
  EXPECT_EQ("61440", intToText(61440));
}

TEST(MsgUtilNumbers, ParseInt32RefusesWhatDoesNotFit) {
  struct Case {
    const char* text;
    bool ok;
    int32_t want;
  };
  const Case cases[] = {
      {"2147483647", true, INT32_MAX}, {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
      {"99999999999", false, 0},        {" 5", true, 5},          {"5x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    EXPECT_EQ(c.ok, parseInt32(c.text, &v));
    if (c.ok) {
      EXPECT_EQ(c.want, v);
    }
  }
}

TEST(MsgUtilNumbers, WordAt) {
  struct Case {
    int n;
    const char* text;
    const char* seps;
    const char* want;
  };
  const Case cases[] = {
      {1, "\x01MSGID: 2:5020/1 0badcafe", " ", "\x01MSGID:"},
      {3, "\x01MSGID: 2:5020/1 0badcafe", " ", "0badcafe"},
      {4, "\x01MSGID: 2:5020/1 0badcafe", " ", ""},
      {2, "  a   b  ", " ", "b"},
      {2, "2:5020/1.7", ":/.", "5020"},
      {1, "", " ", ""},
      {1, "   ", " ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, wordAt(c.n, c.text, c.seps));
  }
}

TEST(MsgUtilNumbers, CharBuffersStayInsideTheirSpan) {
  char buf[6];
  toCharBuf(Str255("abcdefgh"), buf);
  EXPECT_EQ("abcde", std::string(buf));
  EXPECT_EQ(5, charBufLen(buf));
  char small[8] = "ab";
  charBufAppend(small, std::span<const char>("cdefghijk", 10));
  EXPECT_EQ("abcdefg", std::string(small));
  const char noNul[3] = {'x', 'y', 'z'};
  EXPECT_EQ("xyz", fromCharBuf(noNul));
  EXPECT_EQ(3, charBufLen(noNul));
  EXPECT_EQ(0, charBufCompare(std::span<const char>("abcX", 5), std::span<const char>("abcY", 5), 3));
  EXPECT_NE(0, charBufCompare(std::span<const char>("abcX", 5), std::span<const char>("abcY", 5), 4));
  EXPECT_EQ(0, charBufCompare(std::span<const char>("ab", 3), std::span<const char>("ab", 3), 10));
}

TEST(MsgUtilDates, MonthsAndYears) {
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
  for (Case c : {Case{1999, 99}, Case{2002, 2}, Case{2000, 0}, Case{1980, 80}}) EXPECT_EQ(c.want, twoDigitYear(c.in));
  for (Case c : {Case{70, 2070}, Case{71, 1971}, Case{0, 2000}, Case{99, 1999}}) EXPECT_EQ(c.want, fourDigitYear(c.in));
}

TEST(MsgUtilDates, StampPacking) {
  MsgStamp s = packStamp(at(2002, 1, 5, 13, 7, 9));
  EXPECT_EQ(0x2C25, s.date);
  EXPECT_EQ(0x68E4, s.time);
  MsgDateTime back;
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
  EXPECT_EQ(0x2C2568E4u, packDosTime(at(2002, 1, 5, 13, 7, 9)));
  MsgDateTime fromDos;
  unpackDosTime(0x2C2568E4u, &fromDos);
  EXPECT_EQ(5, fromDos.day);
  EXPECT_EQ(8, fromDos.second);
}

TEST(MsgUtilDates, JulianAndUnixDays) {
  struct Case {
    MsgDateTime d;
    int32_t julian, unix;
  };
  const Case cases[] = {
      {at(1970, 1, 1, 0, 0, 0), 2440588, 0},
      {at(2000, 1, 1, 0, 0, 0), 2451545, 946684800},
      {at(2000, 2, 29, 12, 0, 1), 2451604, 951825601},
      {at(2002, 12, 21, 23, 59, 59), 2452630, 1040515199},
      {at(2038, 1, 19, 3, 14, 7), 2465443, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unix);
    EXPECT_EQ(c.julian, julianDay(c.d));
    EXPECT_EQ(c.unix, toUnixTime(c.d));
    MsgDateTime back;
    fromUnixTime(c.unix, &back);
    EXPECT_EQ(c.d, back);
    int16_t day = 0, month = 0, year = 0;
    fromJulianDay(c.julian, &day, &month, &year);
    EXPECT_EQ(c.d.day, day);
    EXPECT_EQ(c.d.month, month);
    EXPECT_EQ(c.d.year, year);
  }
  MsgDateTime before;
  fromUnixTime(-1, &before);
  EXPECT_EQ(at(1969, 12, 31, 23, 59, 59), before);
}

class MsgUtilClock : public LibraryTest {};

TEST_F(MsgUtilClock, NowComesFromTheLibraryClock) {
  setClock(2002, 1, 5, 13, 7, 9, 55);
  MsgDateTime d;
  nowDateTime(&d);
  EXPECT_EQ(at(2002, 1, 5, 13, 7, 9).second, d.second);
  EXPECT_EQ(2002, d.year);
  EXPECT_EQ(55, d.hundredths);
}

TEST_F(MsgUtilClock, MsgidSerialsNeverRepeatInARun) {
  setClock(2002, 1, 5, 13, 7, 9, 55);
  Str255 first = newMsgidSerial();
  // (2012*355 + 30 + 5) days + 13:07:09, wrapped to 32 bits, shifted by 7, | 55.
  uint32_t t = 2012u * 355u * 86400u + 1u * 30u * 86400u + 5u * 86400u + 13u * 3600u + 7u * 60u + 9u;
  char want[9];
  snprintf(want, sizeof want, "%08x", (t << 7) | 55u);
  EXPECT_EQ(want, first);
  std::set<std::string> seen{first.str()};
  for (int i = 0; i < 100; ++i) {  // the clock stands still
    Str255 s = newMsgidSerial();
    ASSERT_EQ(8u, s.size());
    EXPECT_EQ(std::string::npos, s.view().find_first_not_of("0123456789abcdef"));
    EXPECT_TRUE(seen.insert(s.str()).second) << s.str();
  }
  setClock(2002, 1, 5, 12, 0, 0);  // and steps back
  EXPECT_TRUE(seen.insert(newMsgidSerial().str()).second);
}

TEST(MsgUtilChecksum, Crc32AndLowerAscii) {
  uint32_t crc = 0xFFFFFFFF;
  for (char c : std::string("123456789")) crc = crc32Update(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(0xCBF43926u, ~crc);  // the published check value
  auto jamCrc = [](std::string_view s) {
    uint32_t c = 0xFFFFFFFF;
    for (char ch : s) c = crc32Update(lowerAscii(static_cast<uint8_t>(ch)), c);
    return c;
  };
  EXPECT_EQ(jamCrc("abc"), jamCrc("ABC"));
  EXPECT_NE(jamCrc("\x8F"), jamCrc("\xAF"));  // code page 866 letters are not folded
  EXPECT_EQ('z', lowerAscii('Z'));
  EXPECT_EQ('[', lowerAscii('['));
  EXPECT_EQ(0x80, lowerAscii(0x80));
}

class MsgUtilFiles : public LibraryTest {};

TEST_F(MsgUtilFiles, DirectoryAndFileTests) {
  posix().makeDir(path("empty"));
  dir_.write("Base.SQD", "x");
  EXPECT_TRUE(dirExists(path("empty")));
  EXPECT_TRUE(dirExists(path("empty/")));
  EXPECT_FALSE(dirExists(path("Base.SQD")));
  EXPECT_FALSE(dirExists(path("missing")));
  EXPECT_FALSE(dirExists(""));
  EXPECT_TRUE(fileExists(path("base.sqd")));  // whatever the case
  EXPECT_TRUE(fileExists(path("empty")));
  EXPECT_FALSE(fileExists(path("base.sqi")));
  EXPECT_TRUE(deleteFile(path("Base.SQD")));
  EXPECT_FALSE(deleteFile(path("Base.SQD")));
}

TEST_F(MsgUtilFiles, MakeDirPathCreatesEveryLevel) {
  EXPECT_TRUE(makeDirPath(path("a/b/c/")));
  EXPECT_TRUE(dirExists(path("a/b/c")));
  EXPECT_TRUE(makeDirPath(path("a/b/c")));  // levels that exist are passed over
  EXPECT_TRUE(makeDir(path("a/d/")));
  EXPECT_TRUE(dirExists(path("a/d")));
  EXPECT_TRUE(makeDir(path("x/y")));  // one level only; the failure is not reported
  EXPECT_FALSE(dirExists(path("x/y")));
  EXPECT_EQ(path("a/b"), dirPart(path("a/b/c")));
  EXPECT_EQ(path("a/b/c"), dirPart(path("a/b/c/")));
  EXPECT_EQ(path("a"), dirPart(path("a/./b/../c")));
}

}  // namespace
}  // namespace msgbase
