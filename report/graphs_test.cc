#include "report/graphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/text_util.h"

namespace report {
namespace {

TEST(DrawBarTest, RoundsHalfToEvenWithTheHalfCellRule) {
  struct Case {
    int width;
    int64_t value, maximum;
    std::string bar;
  };
  const Case cases[] = {
      {10, 5, 0, ""},      // no maximum
      {10, 0, 7, ""},      // r = 0
      {1, 1, 20, ""},      // r = 0.05
      {1, 1, 10, "H"},     // r = 0.1
      {1, 3, 10, "H"},     // r = 0.3
      {1, 1, 2, "H"},      // r = 0.5
      {3, 1, 5, "F"},      // r = 0.6
      {1, 1, 1, "F"},      // r = 1
      {11, 1, 10, "FH"},   // r = 1.1
      {7, 1, 5, "FH"},     // r = 1.4
      {3, 1, 2, "FF"},     // r = 1.5
      {21, 1, 10, "FFH"},  // r = 2.1
      {12, 1, 5, "FFH"},   // r = 2.4
      {5, 1, 2, "FF"},     // r = 2.5: ties to even, no half cell
      {13, 1, 5, "FFF"},   // r = 2.6
      {7, 1, 2, "FFFF"},   // r = 3.5
      // Fractions that binary floating point puts just below .1 or at .5.
      {41, 1, 10, "FFFFH"},                                 // r = 4.1
      {51, 10, 100, "FFFFFH"},                              // r = 5.1
      {81, 1, 10, "FFFFFFFFH"},                             // r = 8.1
      {1, (int64_t{1} << 61) + 1, int64_t{1} << 62, "F"},   // r just above 0.5
      {3, (int64_t{1} << 61) - 1, int64_t{1} << 62, "FH"},  // r just below 1.5
      // Above the maximum the bar stops at the width: it never passes its field.
      {10, 3, 2, std::string(10, 'F')},
      {10, 21, 20, std::string(10, 'F')},  // r = 10.5: the half cell would pass it too
      {4, 85, 100, "FFFH"},                // r = 3.4: the half cell is the 4th
      {10, -1, 2, ""},                     // negative r
      {10, 1, -2, ""},
      {20, 40000, 40000, std::string(20, 'F')},
      // width * value needs more than 32 bits
      {30000, 3000000000, 6000000000, std::string(255, 'F')},
      {255, std::numeric_limits<int64_t>::max(), 1, std::string(255, 'F')},
      {3, std::numeric_limits<int64_t>::max(), 1, "FFF"},
      {-5, 1, 1, ""},
      // A negative width draws nothing, whatever the signs (a damaged store).
      {-5, -1, 1, ""},
      {-5, -3, -1, ""},
      {0, -3, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.value) + "/" + std::to_string(c.maximum));
    EXPECT_EQ(drawBar('F', 'H', c.width, c.value, c.maximum).str(), c.bar);
  }
}

// Bars of small figures are worked out in 64 bits, of large ones in 128:
// the same ratio draws the same bar either way.
TEST(DrawBarTest, LargeFiguresDrawWhatTheirRatioDraws) {
  for (int width : {1, 7, 20, 30, 255, 32767, 40000})
    for (int64_t value = -3; value <= 45; ++value)
      for (int64_t maximum : {-40, -7, 1, 2, 3, 7, 10, 20, 40}) {
        SCOPED_TRACE(std::to_string(width) + " " + std::to_string(value) + "/" + std::to_string(maximum));
        std::string small = drawBar('F', 'H', width, value, maximum).str();
        for (int64_t scale : {int64_t{1} << 40, int64_t{1} << 52})
          EXPECT_EQ(drawBar('F', 'H', width, value * scale, maximum * scale).str(), small);
      }
}

TEST(MergeBarsTest, ModesOneTwoAndLonger) {
  struct Case {
    std::string a, b;
    MergeMode mode;
    std::string merged;
  };
  const Case cases[] = {
      {"AAA", "BBBBb", MergeMode::kFirst, "XXXBb"},
      {"AAA", "BBBBb", MergeMode::kSecond, "XXX"},
      {"AAA", "BBBBb", MergeMode::kLonger, "XXXBb"},
      {"AAAAa", "BB", MergeMode::kFirst, "XX"},
      {"AAAAa", "BB", MergeMode::kSecond, "XXAAa"},
      {"AAAAa", "BB", MergeMode::kLonger, "XXAAa"},
      {"AAA", "BBB", MergeMode::kLonger, "XXX"},  // equal: mode 1, all overlap
      {"", "BB", MergeMode::kLonger, "BB"},
      {"AA", "", MergeMode::kFirst, ""},
      {"", "", MergeMode::kLonger, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b + " mode " + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(mergeBars(c.a, c.b, c.mode, 'X').str(), c.merged);
  }
}

TEST(DrawDoubleBarTest, UsesTheFiveBarCharacters) {
  ReportFormat f;  // default characters
  // First bar 2.5 -> 2 full; second bar 4.2 -> 4 full and a half.
  EXPECT_EQ(drawDoubleBar(f, MergeMode::kLonger, 10, 1, 4, 42, 100).str(), "\xDB\xDB\x2A\x2A\xFA");
  EXPECT_EQ(drawDoubleBar(f, MergeMode::kSecond, 10, 1, 4, 42, 100).str(), "\xDB\xDB");
  // First bar longer with its half cell kept in mode S.
  EXPECT_EQ(drawDoubleBar(f, MergeMode::kLonger, 10, 3, 10, 1, 10).str(), "\xDB\xFE\xFE");
  EXPECT_EQ(drawDoubleBar(f, MergeMode::kLonger, 10, 1, 20, 0, 10).str(), "\xF9");
}

TEST(PercentTest, DivisionFirstAndNeverInfinite) {
  struct Case {
    int64_t value, total;
    int dots;
    std::string text;
  };
  const Case cases[] = {
      {1, 3, 0, "33%"},   {1, 3, 2, "33.33%"},  {2, 3, 1, "66.7%"},    {0, 0, 2, "0.00%"}, {0, 5, 0, "0%"},
      {5, 0, 2, "0.00%"}, {3, 3, 2, "100.00%"}, {-1, 4, 2, "-25.00%"}, {5, 2, 0, "250%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.total));
    ReportFormat f;
    f.percDots = static_cast<uint8_t>(c.dots);
    f.dotStyle = ',';  // percentages keep "."
    EXPECT_EQ(percentText(percentOf(c.value, c.total), f).str(), c.text);
  }
}

TEST(FormatSizeTest, KilobytesDecimalsAndGroups) {
  struct Case {
    int64_t bytes;
    int32_t kbSize;
    int realDots;
    char dot;
    char order;  // 0: none
    std::string text;
  };
  const Case cases[] = {
      {1264197520, 1024, 2, '.', 0, "1234567.89"},
      {1264197520, 1024, 2, ',', '.', "1.234.567,89"},
      {1264197520, 1024, 0, '.', 0, "1234568"},
      {1536, 1024, 1, '.', 0, "1.5"},
      {999, 1, 0, '.', ' ', "999"},
      {1000, 1, 0, '.', ' ', "1 000"},
      {999999, 1, 0, '.', ' ', "999 999"},
      {1000000, 1, 0, '.', ' ', "1 000 000"},
      {123456789, 1, 0, '.', ' ', "123 456 789"},
      {1234, 1, 2, ',', '.', "1.234,00"},
      {-1264197520, 1024, 2, ',', '.', "-1.234.567,89"},  // the sign is no digit
      {-123, 1, 0, '.', ',', "-123"},
      {1500, 0, 2, '.', 0, "1500.00"},  // kbSize 0: plain bytes, never inf
      {2048, -1024, 0, '.', 0, "-2"},
      {int64_t{5} << 40, 1024, 0, '.', 0, "5368709120"},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " kb " + std::to_string(c.kbSize));
    ReportFormat f;
    f.kbSize = c.kbSize;
    f.realDots = static_cast<uint8_t>(c.realDots);
    f.dotStyle = c.dot;
    f.hasOrderStyle = c.order != 0;
    f.orderStyle = c.order;
    EXPECT_EQ(formatSize(c.bytes, f).str(), c.text);
  }
}

TEST(FormatSizeTest, ManyDecimalsStayWithinALine) {
  ReportFormat f;
  f.realDots = 255;
  f.kbSize = 1;
  Str255 s = formatSize(std::numeric_limits<int64_t>::max(), f);
  EXPECT_LE(s.size(), 255u);
  EXPECT_EQ(s.view().substr(0, 5), "92233");
}

// Percentages and sizes come from a 64-bit shortcut where it holds and from
// the plain fixed form elsewhere: both must give the plain form's text,
// ties to even included.
TEST(FormatSizeTest, AgreesWithThePlainFixedFormOverRandomFigures) {
  std::mt19937_64 rng(20021221);
  auto plain = [](double v, int decimals) {
    char text[util::kFixedTextRoom];
    return std::string(text, util::writeFixedText(v, decimals, text));
  };
  for (int i = 0; i < 200000; ++i) {
    ReportFormat f;
    const int dots = static_cast<int>(rng() % 6);
    f.realDots = f.percDots = static_cast<uint8_t>(dots);
    const int32_t kbSizes[] = {1024, 1000, 1, 7, 1 << 20, -1024};
    f.kbSize = kbSizes[rng() % std::size(kbSizes)];
    // Sizes of every magnitude, halves of the unit (ties) among them.
    int64_t bytes = static_cast<int64_t>(rng() >> (rng() % 64));
    if (rng() % 4 == 0) bytes = static_cast<int64_t>(rng() % 100000) * 512;
    if (rng() % 8 == 0) bytes = -bytes;
    const double units = static_cast<double>(bytes) / static_cast<double>(f.kbSize);
    ASSERT_EQ(formatSize(bytes, f).str(), plain(units, dots)) << bytes << " / " << f.kbSize << ", " << dots;
    const int64_t total = static_cast<int64_t>(rng() >> (rng() % 64)) + 1;
    const int64_t value = static_cast<int64_t>(static_cast<uint64_t>(total) >> (rng() % 8)) - (rng() % 2);
    const double percent = percentOf(value, total);
    ASSERT_EQ(percentText(percent, f).str(), plain(percent, dots) + "%") << value << " of " << total;
  }
}

}  // namespace
}  // namespace report
