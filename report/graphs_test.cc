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

// The bars as text.
Str255 drawBar(char full, char half, int width, int64_t value, int64_t maximum) {
  ValueText bar;
  return Str255(std::string_view(bar, writeBar(bar, full, half, width, value, maximum)));
}
Str255 drawDoubleBar(const ReportFormat& format, MergeMode mode, int width, int64_t value1, int64_t maximum1,
                     int64_t value2, int64_t maximum2) {
  ValueText bar;
  return Str255(
      std::string_view(bar, writeDoubleBar(bar, format, mode, width, value1, maximum1, value2, maximum2)));
}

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

// The bars merge by the mode: the first bar "A"/"a", the second "B"/"b",
// the overlap "X"; each bar given by its length in tenths of the width (10).
TEST(DrawDoubleBarTest, ModesOneTwoAndLonger) {
  struct Case {
    int64_t first, second;  // of 100
    MergeMode mode;
    std::string merged;
  };
  // 30: "AAA", 42: "BBBBb" or "AAAAa", 20: "BB".
  const Case cases[] = {
      {30, 42, MergeMode::kFirst, "XXXBb"},  {30, 42, MergeMode::kSecond, "XXX"},
      {30, 42, MergeMode::kLonger, "XXXBb"}, {42, 20, MergeMode::kFirst, "XX"},
      {42, 20, MergeMode::kSecond, "XXAAa"}, {42, 20, MergeMode::kLonger, "XXAAa"},
      {30, 30, MergeMode::kLonger, "XXX"},  // equal: mode 1, all overlap
      {0, 20, MergeMode::kLonger, "BB"},     {20, 0, MergeMode::kFirst, ""},
      {0, 0, MergeMode::kLonger, ""},
  };
  ReportFormat f;
  f.useChars = {'A', 'a', 'B', 'b', 'X'};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " / " + std::to_string(c.second) + " mode " +
                 std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(drawDoubleBar(f, c.mode, 10, c.first, 100, c.second, 100).str(), c.merged);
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

}  // namespace
}  // namespace report
