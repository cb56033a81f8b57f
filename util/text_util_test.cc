/*
 * Runs the text helpers over tables of inputs and expected results, then the file helpers over
 * real files in a temporary directory. Table rows hold the edge cases, and SCOPED_TRACE names the
 * row that fails. The two number formatters are also compared with the standard library over fixed
 * and pseudo-random values, so a rounding difference shows up without hand-written digits. Tests
 * that touch files share one fixture, which holds the directory, the file system and the captured
 * console.
 */
#include "util/text_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/watchdog.h"

namespace util {
namespace {

// Both sides are std::string, not char pointers, so a row can hold a zero byte in the middle of
// its text.
struct TextCase {
  std::string in;
  std::string want;
};

// The small letters lie in two runs with different distances to their capitals: 0xA0..0xAF drop by
// 0x20 (0xAF to 0x8F), 0xE0..0xEF by 0x50 (0xE0 to 0x90). The rows take the ends of both runs, and
// 0xB0 and 0xDF from the gap between them, which must stay.
TEST(TextUtil, UpperCase866MapsLatinAndCyrillicOnly) {
  const TextCase cases[] = {
      {"abcXYZ09", "ABCXYZ09"},
      {"\xA0\xAF\xE0\xEF", "\x80\x8F\x90\x9F"},  // а п р я
      {"\xF1\xF0", "\xF1\xF0"},                  // ё and Ё stay
      {"\x80\x9F\xB0\xDF\xFF", "\x80\x9F\xB0\xDF\xFF"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(upperCase866(c.in).str(), c.want);
  }
}

TEST(TextUtil, WordsAndTrim) {
  struct Case {
    std::string in, first, rest;
  };
  // One space decides the rest of a lone word: "KEY" answers itself, while "KEY " has a word
  // followed by nothing and answers empty. Spaces after later words belong to the rest and are
  // kept.
  const Case cases[] = {
      {"   AREA  R50", "AREA", "R50"},
      {"LOGFILE", "LOGFILE", "LOGFILE"},  // a single word is its own rest
      {"  LOGFILE", "LOGFILE", "LOGFILE"},
      {"", "", ""},
      {"   ", "", ""},
      {"KEY ", "KEY", ""},
      {"KEY a b  ", "KEY", "a b  "},
      {"KEY\tval", "KEY\tval", "KEY\tval"},  // a tab is no space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.in + "]");
    EXPECT_EQ(firstWord(c.in).str(), c.first);
    EXPECT_EQ(dropFirstWord(c.in).str(), c.rest);
  }
  // trimLeft changes its argument in place, and only at the front.
  Str255 t("   x  ");
  trimLeft(t);
  EXPECT_EQ(t.str(), "x  ");
}

TEST(TextUtil, ReversePadAndNumbers) {
  EXPECT_EQ(reverseText("abc").str(), "cba");
  EXPECT_EQ(reverseText("").str(), "");
  EXPECT_EQ(padZeros("7", 3).str(), "007");
  // The width is a minimum: a longer text keeps its digits, and a negative width adds nothing.
  EXPECT_EQ(padZeros("1234", 3).str(), "1234");
  EXPECT_EQ(padZeros("5", -2).str(), "5");
  EXPECT_EQ(padZeros("", 300).size(), 255u);
  EXPECT_EQ(numberText(0).str(), "0");
  EXPECT_EQ(numberText(-42).str(), "-42");
  // The smallest value has no positive counterpart in 64 bits, so a conversion that negates first
  // would overflow here.
  EXPECT_EQ(numberText(INT64_MIN).str(), "-9223372036854775808");
}

TEST(TextUtil, NumberTextFmt) {
  struct Case {
    double n;
    int width, decimals;
    std::string want;
  };
  // Exact ties go to the even digit: 2.5 gives 2, 3.5 gives 4 and 0.125 gives 0.12, while 0.126 is
  // past the tie and gives 0.13. A width smaller than the text, as for 100 in width 2, cuts
  // nothing.
  const Case cases[] = {
      {3.14159, 6, 2, "  3.14"}, {2.5, 0, 0, "2"},       {3.5, 0, 0, "4"},     {0.125, 1, 2, "0.12"},
      {0.126, 1, 2, "0.13"},     {-1.5, 6, 1, "  -1.5"}, {100.0, 2, 0, "100"}, {7, 4, 3, "7.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(numberTextFmt(c.n, c.width, c.decimals).str(), c.want);
  }
  // Results beyond 255 characters are cut, never overrun.
  EXPECT_EQ(numberTextFmt(1e300, 0, 2).size(), 255u);
  // Here the padding alone passes the limit; in the check before it, the 301 integer digits of
  // 1e300 do.
  EXPECT_EQ(numberTextFmt(1, 1000, 0).size(), 255u);
}

// The integer form of the fixed decimals must write what the library's
// formatter writes, ties and signs included, for the values a report makes
// (byte counts over a unit, shares of a total) and for any bits at all.
TEST(TextUtil, FixedTextEqualsTheLibraryFormatter) {
  // The room is enough for the widest result: a sign, 309 digits, a point and 30 decimals make 341
  // characters.
  auto library = [](double x, int decimals) {
    char buf[kFixedTextRoom];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
  };
  // The string is built from the answered count, so the comparison does not depend on a
  // terminating zero in the buffer.
  auto ours = [](double x, int decimals) {
    char buf[kFixedTextRoom];
    return std::string(buf, writeFixedText(x, decimals, buf));
  };
  // Besides ties and both zeros, the list has the smallest subnormal (4.9e-324), 2^64, which no
  // 64-bit integer holds, and decimals such as 1.005 that are stored slightly below their written
  // value and so round down at two decimals.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.5,
                                2.5,
                                -2.5,
                                0.125,
                                0.375,
                                1.005,
                                0.045,
                                1e-300,
                                -1e-7,
                                4.9e-324,
                                9007199254740993.0,
                                1.8446744073709552e19,
                                1e19,
                                1e22,
                                1e300,
                                123456789.125,
                                -0.0049999,
                                99.995,
                                100.0};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(20021221);
  for (int i = 0; i < 5000; ++i) {
    // The random shift of 0 to 63 bits spreads the sizes from a few bytes to the full 64-bit
    // range; without it nearly all values would be huge.
    int64_t bytes = static_cast<int64_t>(rng() >> (rng() % 64));
    if (rng() % 4 == 0) bytes = -bytes;
    values.push_back(static_cast<double>(bytes) / static_cast<double>(1 + rng() % 4096));
    // The shift before adding 1 keeps the sum from wrapping to 0, which would make the divisor
    // zero.
    values.push_back(static_cast<double>(bytes) / static_cast<double>(1 + (rng() >> 1)) * 100.0);
    // Three decimals plus half a thousandth, for example 12.345 + 0.0005 = 12.3455, land next to a
    // tie at three decimals, on whichever side the binary value falls.
    values.push_back(static_cast<double>(rng() % 100000) / 1000.0 + 0.0005);  // near ties
    // Any bit pattern may also be an infinity or a NaN; those have no fixed decimals and are left
    // out.
    double any = std::bit_cast<double>(rng());
    if (std::isfinite(any)) values.push_back(any);
  }
  for (double x : values)
    for (int decimals : {0, 1, 2, 3, 5, 8, 12, 18, 19, 30}) {
      // Hexadecimal floating point shows the exact value, where a decimal form could hide the last
      // bits that decide the rounding.
      SCOPED_TRACE(testing::Message() << std::hexfloat << x << " decimals " << decimals);
      ASSERT_EQ(ours(x, decimals), library(x, decimals));
    }
}

// Each text goes through all three readers. The narrower ones answer 0 both for text that is no
// number and for a number outside their range, so 32768 parses, yet is 0 as 16 bits and 32768 as
// 32 bits.
TEST(TextUtil, OneNumberRule) {
  struct Case {
    std::string in;
    bool ok;
    int64_t value;
    int16_t v16;
    int32_t v32;
  };
  const Case cases[] = {
      {"42", true, 42, 42, 42},
      {"   -17", true, -17, -17, -17},
      {"+5", true, 5, 5, 5},
      {"007", true, 7, 7, 7},
      {"", false, 0, 0, 0},
      {"  ", false, 0, 0, 0},
      {"-", false, 0, 0, 0},
      {"12 ", false, 0, 0, 0},  // nothing may follow the digits
      {"12a", false, 0, 0, 0},
      {"1.5", false, 0, 0, 0},
      {"\t3", false, 0, 0, 0},
      {"- 3", false, 0, 0, 0},
      {"32767", true, 32767, 32767, 32767},
      {"32768", true, 32768, 0, 32768},  // out of the 16-bit range
      {"-32768", true, -32768, -32768, -32768},
      {"2147483648", true, 2147483648LL, 0, 0},
      {"-2147483648", true, -2147483648LL, 0, INT32_MIN},
      {"9223372036854775807", true, INT64_MAX, 0, 0},
      {"-9223372036854775808", true, INT64_MIN, 0, 0},
      {"9223372036854775808", false, 0, 0, 0},
      {"99999999999999999999999", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.in + "]");
    // No row expects -1, so a success that leaves v unwritten is caught. On failure v is not
    // compared, and callers should not rely on what it holds.
    int64_t v = -1;
    EXPECT_EQ(parseNumber(c.in, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(numberOrZero(c.in), c.v16);
    EXPECT_EQ(numberOrZero32(c.in), c.v32);
  }
}

// The comment mark counts only at the very start of the line, so "  ;x" is active. A backslash
// must be doubled to make a comment, and an empty line is active too.
TEST(TextUtil, ActiveLines) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},    {"; comment", false}, {"#x", false},   {"\\\\x", false},
      {"\\x", true}, {"  ;x", true},       {"KEY v", true}, {std::string("\0", 1), true},
  };
  for (const auto& [line, active] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(isActiveLine(line), active);
  }
}

TEST(TextUtil, LineValue) {
  struct Case {
    std::string line;
    std::size_t max;
    std::string want;
  };
  // When the rest of the line has a quote, the value runs from it to the next quote or the line's
  // end, and text outside is dropped: x"y" z gives y. The length limit applies to the value, not
  // to the line.
  const Case cases[] = {
      {"KEY \"a b\"", 255, "a b"},   {"KEY a b", 255, "a b"},
      {"KEY   a b  ", 255, "a b  "},  // trailing spaces stay
      {"KEY \"abc", 255, "abc"},      // one quote only
      {"KEY x\"y\" z", 255, "y"},    {"KEY", 255, "KEY"},
      {"KEY abcdef", 3, "abc"},      {"KEY \"\"", 255, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(lineValue(c.line, c.max).str(), c.want);
  }
}

// Only y and yes count, in either case; 1, On and a quoted "yes" are all no. A key without a value
// is no as well.
TEST(TextUtil, YesValues) {
  const std::pair<std::string, bool> cases[] = {
      {"KILLTIC Yes", true},      {"KILLTIC y", true},     {"KILLTIC YES", true},      {"KILLTIC No", false},
      {"KILLTIC 1", false},       {"KILLTIC On", false},   {"KILLTIC ", false},        {"KILLTIC", false},
      {"KILLTIC killtic", false}, {"KILLTIC   yes", true}, {"KILLTIC \"yes\"", false},
  };
  for (const auto& [line, yes] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(isYesValue("KILLTIC", line), yes);
  }
}

TEST(TextUtil, KeyReaders) {
  struct Case {
    std::string line;
    bool flag;         // from true
    int32_t number;    // from 79
    std::string text;  // from "old"
  };
  // The starting values true, 79 and "old" show whether a reader wrote at all. A line with another
  // key leaves all three alone, and the key must be the first word. A matching key with a bad
  // number does write, giving 0 and not the old 79.
  const Case cases[] = {
      {"KEY Yes", true, 0, "Yes"},      {"  key no", false, 0, "no"},
      {"KEY", true, 79, "KEY"},  // alone: the yes/no and number keys ignore it
      {"KEY 120", false, 120, "120"},   {"KEY 120 ", false, 0, "120 "},  // trailing space: not a number
      {"KEY \"80\"", false, 80, "80"},  {"KEYS 5", true, 79, "old"},
      {"OTHER KEY 5", true, 79, "old"}, {"KEY 99999999999", false, 0, "99999999999"},
      {"\x8A\x80 Y", true, 79, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    bool flag = true;
    int32_t number = 79;
    Str255 text("old");
    readBoolKey("KEY", flag, c.line);
    readIntKey("KEY", number, c.line);
    // The key is passed in small letters here and in capitals above, so both forms must match the
    // same lines.
    readStringKey("key", text, 255, c.line);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(text.str(), c.text);
  }
  // Keys are compared in code page 866 capitals on both sides.
  bool flag = false;
  // This flag starts false, so the yes must really be stored; in the table above, true could also
  // mean untouched.
  readBoolKey("\xAA\xAB", flag, "\x8A\x8B y");
  EXPECT_TRUE(flag);
}

TEST(TextUtil, PathParts) {
  struct Case {
    std::string path, name, dir;
  };
  // The directory keeps its last separator, so directory and name joined give back the path in
  // each row. Without a separator the directory is empty.
  const Case cases[] = {
      {"/var/fido/inbound/x.tic", "x.tic", "/var/fido/inbound/"},
      {"x.tic", "x.tic", ""},
      {"dir\\sub\\x.tic", "x.tic", "dir\\sub\\"},
      {"/", "", "/"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileNamePart(c.path).str(), c.name);
    EXPECT_EQ(pathDirPart(c.path).str(), c.dir);
  }
}

// Code 4 falls to the unknown text here, as does a negative code. Only some of the texts carry the
// file name.
TEST(TextUtil, ErrorTexts) {
  const std::pair<int, std::string> cases[] = {
      {0, "allright"},
      {2, "File a.b not found"},
      {3, "Path to file a.b not found"},
      {5, "Access to file a.b denied"},
      {6, "Invalid handle"},
      {8, "Not enough memory"},
      {10, "Invalid environment"},
      {11, "Invalid format"},
      {18, "No more files"},
      {4, "Unknown error... =)"},
      {-1, "Unknown error... =)"},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errorText(code, "a.b").str(), text);
  }
  // A long name counts toward the 255 limit, so the end of the message is lost with it.
  EXPECT_EQ(errorText(2, std::string(300, 'x')).size(), 255u);
}

// The test framework builds a new fixture for every test, so console output captured by one is not
// seen by the next.
class FileTextTest : public ::testing::Test {
 protected:
  platform::testing::TempDir dir_;
  platform::PosixFileSystem fs_;
  platform::testing::CaptureConsole console_;
};

TEST_F(FileTextTest, TryOpenTextReportsTheReason) {
  dir_.write("here.txt", "x");
  // The output argument may be left out when the caller only wants to know whether the file opens.
  // Success prints nothing.
  EXPECT_TRUE(tryOpenText(fs_, console_, dir_.file("here.txt")));
  EXPECT_EQ(console_.output(), "");

  std::unique_ptr<platform::File> file;
  EXPECT_TRUE(tryOpenText(fs_, console_, dir_.file("here.txt"), &file));
  ASSERT_NE(file, nullptr);

  // A missing file and a missing directory on the way to it must give different reasons.
  const std::pair<std::string, std::string> cases[] = {
      {dir_.file("missing.txt"), "\xE4\xA0\xA9\xAB \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD"},
      {dir_.file("nodir/missing.txt"), "\xAC\xA0\xE0\xE8\xE0\xE3\xE2 \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    console_.clear();
    EXPECT_FALSE(tryOpenText(fs_, console_, path));
    EXPECT_EQ(console_.output(), std::string(kOpenErrorHeader) + reason + "\n");
  }
}

TEST_F(FileTextTest, ADeviceOrAFifoIsATextFileThatDoesNotOpen) {
  ASSERT_EQ(mkfifo(dir_.file("fifo.tic").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so the watchdog
  // guards against a test that would hang.
  platform::testing::Watchdog dog(10, "opening a device or a FIFO as a text file");
  for (const std::string& path : {std::string("/dev/zero"), dir_.file("fifo.tic")}) {
    SCOPED_TRACE(path);
    console_.clear();
    std::unique_ptr<platform::File> file;
    // The direct call shows the error code, and the console call after it shows the line made from
    // it. Neither may leave a file in the pointer.
    EXPECT_EQ(openTextFile(fs_, path, &file), EPERM);
    EXPECT_FALSE(tryOpenText(fs_, console_, path, &file));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(console_.output(),
              std::string(kOpenErrorHeader) + "\xA7\xA0\xAA\xE0\xEB\xE2 \xA4\xAE\xE1\xE2\xE3\xAF\n");
  }
}

TEST_F(FileTextTest, FileSizeOfTheFirstMatch) {
  dir_.write("a.bin", std::string(1234, 'z'));
  EXPECT_EQ(fileSizeOf(fs_, dir_.file("a.bin")), 1234);
  // The name matches without regard to case. A result of 0 does not tell an empty file from a
  // missing file or directory.
  EXPECT_EQ(fileSizeOf(fs_, dir_.file("A.BIN")), 1234);
  EXPECT_EQ(fileSizeOf(fs_, dir_.file("none.bin")), 0);
  EXPECT_EQ(fileSizeOf(fs_, dir_.file("nodir/none.bin")), 0);
}

TEST_F(FileTextTest, ShortBaseName) {
  const std::string d = dir_.path();
  EXPECT_EQ(shortBaseName(fs_, d + "abcdefgh").str(), d + "abcdefgh");
  // A dot forces the short form even for five characters: the dots go, leaving abc, and ~1 is
  // added. Eight characters without a dot still fit, nine do not.
  EXPECT_EQ(shortBaseName(fs_, d + "a.b.c").str(), d + "abc~1");
  EXPECT_EQ(shortBaseName(fs_, d + "localnews.area").str(), d + "localn~1");
  EXPECT_EQ(shortBaseName(fs_, d + "abcdefghi").str(), d + "abcdef~1");
  // Taken names count whatever their extension or case, so ~1 and ~2 are both used up and the next
  // answer is ~3.
  dir_.write("localn~1.sqd", "");
  dir_.write("LOCALN~2.MSG", "");
  EXPECT_EQ(shortBaseName(fs_, d + "localnews.area").str(), d + "localn~3");
  // A directory that does not exist holds no names, so the first number is free.
  EXPECT_EQ(shortBaseName(fs_, "nodir/localnews.area").str(), "nodir/localn~1");
}

// The fields are made without a format string; they must read exactly as
// printf's "%*.*f" does, rounding included.
TEST(NumberTextFmt, ReadsAsPrintfDoes) {
  std::mt19937_64 rng(5);
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.5,
                                2.5,
                                0.125,
                                0.005,
                                1e-7,
                                33.3333333,
                                66.666666,
                                1234567.890625,
                                -1234.5,
                                1e15,
                                9.2233720368547758e18,
                                1e300,
                                -3.14159};
  for (int i = 0; i < 2000; ++i) {
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 10000000000ull)) / 1024.0);
    values.push_back(static_cast<double>(rng() % 1000) / static_cast<double>(1 + rng() % 997) * 100.0);
  }
  // The longest text, 1e300 with 30 decimals, needs 332 characters and the terminating zero, so
  // snprintf does not cut it.
  char want[512];
  for (double v : values) {
    for (int d : {0, 1, 2, 3, 7, 30}) {
      for (int w : {0, 6, 40}) {
        SCOPED_TRACE(std::to_string(v) + " width " + std::to_string(w) + " decimals " + std::to_string(d));
        std::snprintf(want, sizeof want, "%*.*f", w, d, v);
        // Str255 cuts the expected text at 255 just as the result is cut, so the long values are
        // compared over their first 255 characters.
        ASSERT_EQ(numberTextFmt(v, w, d).str(), Str255(want).str());
      }
    }
  }
}

}  // namespace
}  // namespace util
