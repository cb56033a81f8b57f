#include "msgbase/msg_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "msgbase/testing/library_env.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

TEST(MsgUtilNumbers, TextToIntAndBack) {
  struct Case {
    const char* text;
    int16_t want;
  };
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"  42", 42},
      {"-7", -7},
      {"+7", 7},
      {"", 0},
      {"12a", 0},
      {"12 ", 0},
      {"-", 0},
      {"65536", 0},
      {"65537", 1},
      {"32768", -32768},
      {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, textToInt16(c.text));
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
      {"99999999999", false, 0},       {" 5", true, 5},          {"5x", false, 0},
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

class MsgUtilClock : public LibraryTest {};

TEST_F(MsgUtilClock, MsgidSerialsNeverRepeatInARun) {
  setClock(2002, 1, 5, 13, 7, 9, 55);
  Str255 first = serials_.next(clock_);
  // (2012*355 + 30 + 5) days + 13:07:09, wrapped to 32 bits, shifted by 7, | 55.
  uint32_t t = 2012u * 355u * 86400u + 1u * 30u * 86400u + 5u * 86400u + 13u * 3600u + 7u * 60u + 9u;
  char want[9];
  snprintf(want, sizeof want, "%08x", (t << 7) | 55u);
  EXPECT_EQ(want, first);
  std::set<std::string> seen{first.str()};
  for (int i = 0; i < 100; ++i) {  // the clock stands still
    Str255 s = serials_.next(clock_);
    ASSERT_EQ(8u, s.size());
    EXPECT_EQ(std::string::npos, s.view().find_first_not_of("0123456789abcdef"));
    EXPECT_TRUE(seen.insert(s.str()).second) << s.str();
  }
  setClock(2002, 1, 5, 12, 0, 0);  // and steps back
  EXPECT_TRUE(seen.insert(serials_.next(clock_).str()).second);
}

// The run waits until its clock has passed the serials it handed out ahead
// of it, so that the next run cannot repeat them; a minute at most.
TEST_F(MsgUtilClock, TheRunWaitsPastItsLastSerial) {
  setClock(2002, 1, 5, 13, 7, 9, 10);
  serials_.waitPastLast(clock_);  // none handed out yet
  EXPECT_EQ(clock_.sleptMs(), 0);
  for (int i = 0; i < 50; ++i) serials_.next(clock_);  // the last one 49 hundredths ahead
  serials_.waitPastLast(clock_);
  EXPECT_EQ(clock_.sleptMs(), 500);
  setClock(2002, 1, 5, 13, 7, 10, 0);  // the clock went past it
  serials_.waitPastLast(clock_);
  EXPECT_EQ(clock_.sleptMs(), 500);
  // 200 more within one hundredth: the last, 199 steps on, carries past
  // the seven low bits into the next second, where it stands for 11.71.
  for (int i = 0; i < 200; ++i) serials_.next(clock_);
  serials_.waitPastLast(clock_);
  EXPECT_EQ(clock_.sleptMs(), 500 + 1720);
  const int before = clock_.sleptMs();
  setClock(2002, 1, 5, 12, 0, 0);  // set back an hour: the wait stops at a minute
  serials_.waitPastLast(clock_);
  EXPECT_EQ(clock_.sleptMs() - before, 60000);
}

class MsgUtilFiles : public LibraryTest {};

TEST_F(MsgUtilFiles, DirectoryAndFileTests) {
  posix().makeDir(path("empty"));
  dir_.write("Base.SQD", "x");
  EXPECT_TRUE(dirExists(env().fs, path("empty")));
  EXPECT_TRUE(dirExists(env().fs, path("empty/")));
  EXPECT_FALSE(dirExists(env().fs, path("Base.SQD")));
  EXPECT_FALSE(dirExists(env().fs, path("missing")));
  EXPECT_FALSE(dirExists(env().fs, ""));
  EXPECT_TRUE(fileExists(env().fs, path("base.sqd")));  // whatever the case
  EXPECT_TRUE(fileExists(env().fs, path("empty")));
  EXPECT_FALSE(fileExists(env().fs, path("base.sqi")));
  EXPECT_TRUE(deleteFile(env().fs, path("Base.SQD")));
  EXPECT_FALSE(deleteFile(env().fs, path("Base.SQD")));
}

TEST_F(MsgUtilFiles, MakeDirPathCreatesEveryLevel) {
  EXPECT_TRUE(makeDirPath(env().fs, path("a/b/c/")));
  EXPECT_TRUE(dirExists(env().fs, path("a/b/c")));
  EXPECT_TRUE(makeDirPath(env().fs, path("a/b/c")));  // levels that exist are passed over
  EXPECT_TRUE(makeDir(env().fs, path("a/d/")));
  EXPECT_TRUE(dirExists(env().fs, path("a/d")));
  EXPECT_FALSE(makeDir(env().fs, path("x/y")));  // one level only: its parent is missing
  EXPECT_FALSE(dirExists(env().fs, path("x/y")));
  EXPECT_TRUE(makeDir(env().fs, path("a/d")));  // a level that is a directory already
  dir_.write("a/file", "x");
  EXPECT_FALSE(makeDir(env().fs, path("a/file")));  // a file in the way is no directory
  EXPECT_FALSE(makeDirPath(env().fs, path("a/file/sub")));
  EXPECT_EQ(path("a/b"), dirPart(env().fs, path("a/b/c")));
  EXPECT_EQ(path("a/b/c"), dirPart(env().fs, path("a/b/c/")));
  EXPECT_EQ(path("a"), dirPart(env().fs, path("a/./b/../c")));
}

}  // namespace
}  // namespace msgbase
