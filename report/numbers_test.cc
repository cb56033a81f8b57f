/*
 * Pins the text of percentages and sizes, first with tables of worked cases, then by comparing
 * 200000 random figures with util::writeFixedText. Two small helpers turn the buffer and the
 * answered length into a Str255, so that the tests compare whole strings. Each case sets the
 * format fields it depends on and leaves the others at their defaults.
 */
#include "report/numbers.h"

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

// The numbers as text.
Str255 percentText(double percent, const ReportFormat& format) {
  ValueText text;
  // Only the answered length is taken: what lies past it in the buffer is scratch.
  return Str255(std::string_view(text, writePercent(text, percent, format)));
}
Str255 formatSize(int64_t bytes, const ReportFormat& format) {
  ValueText text;
  return Str255(std::string_view(text, writeSize(text, bytes, format)));
}

TEST(PercentTest, DivisionFirstAndNeverInfinite) {
  struct Case {
    int64_t value, total;
    int dots;
    std::string text;
  };
  // The rows reach both ways of making the digits: 2 of 3 is 66.66..., rounded to 66.7 in the
  // 64-bit way, while zero and negative percentages fall back to util::writeFixedText.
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
  // 1264197520 / 1024 is 1234567.890625, hence "1234567.89" with two decimals and "1234568" with
  // none. Its seven whole digits get group marks where six and three digits remain.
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
  // 2^63 has 19 digits, so with the point and 255 decimals the full text would take 275
  // characters.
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
    // 0 to 5 decimals: up to three can take the 64-bit way, four and five never do.
    const int dots = static_cast<int>(rng() % 6);
    f.realDots = f.percDots = static_cast<uint8_t>(dots);
    const int32_t kbSizes[] = {1024, 1000, 1, 7, 1 << 20, -1024};
    f.kbSize = kbSizes[rng() % std::size(kbSizes)];
    // Sizes of every magnitude, halves of the unit (ties) among them.
    int64_t bytes = static_cast<int64_t>(rng() >> (rng() % 64));
    // With a kbSize of 1024, odd multiples of 512 end in exactly .5: at no decimals 512 gives "0"
    // and 1536 gives "2".
    if (rng() % 4 == 0) bytes = static_cast<int64_t>(rng() % 100000) * 512;
    if (rng() % 8 == 0) bytes = -bytes;
    const double units = static_cast<double>(bytes) / static_cast<double>(f.kbSize);
    ASSERT_EQ(formatSize(bytes, f).str(), plain(units, dots)) << bytes << " / " << f.kbSize << ", " << dots;
    const int64_t total = static_cast<int64_t>(rng() >> (rng() % 64)) + 1;
    // The value is total halved up to seven times, less 0 or 1, so large totals give percentages
    // at or just beside 100, 50, 25 and so on.
    const int64_t value = static_cast<int64_t>(static_cast<uint64_t>(total) >> (rng() % 8)) - (rng() % 2);
    const double percent = percentOf(value, total);
    ASSERT_EQ(percentText(percent, f).str(), plain(percent, dots) + "%") << value << " of " << total;
  }
}

}  // namespace
}  // namespace report
