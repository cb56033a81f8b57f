#include "report/graphs.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "util/text_util.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;

Str255 textOf(const ValueText& text, std::size_t length) { return Str255(std::string_view(text, length)); }

}  // namespace

ReportFormat makeReportFormat(const util::MainConfig& config) {
  ReportFormat format;
  format.useChars = config.useChars;
  return format;
}

// Exact arithmetic on r = num / den: a bar's cells must not depend on how a
// fraction such as 4.1 falls in binary floating point.
__extension__ typedef __int128 Wide;

namespace {

// The first cells characters of out set to c; a short bar is filled in one
// fixed move of 32 (what stands past a value's length is scratch).
void fillCells(ValueText& out, char c, std::size_t cells) {
  if (cells <= 32) {
    std::memset(out, c, 32);
  } else {
    std::memset(out, c, cells);
  }
}

// The cells of r = width * value / maximum, in integers wide enough for
// 10 * width * value and 10 * maximum.
template <typename Int>
std::size_t barCells(ValueText& out, char full, char half, int width, Int num, Int den) {
  if (den < 0) num = -num, den = -den;
  if (num <= 0) return 0;  // zero or negative
  Int whole = num / den;
  Int rest = num % den;  // f = rest / den
  // A value above the maximum (an entry larger than the one measured
  // against) fills the field and stops there: a bar never passes its width.
  if (whole >= width) {
    std::size_t cells = std::min(static_cast<std::size_t>(width), kMaxLen);
    fillCells(out, full, cells);
    return cells;
  }
  Int n = whole;  // r rounded, an exact half to the even neighbour
  if (2 * rest > den || (2 * rest == den && whole % 2 == 1)) ++n;
  std::size_t cells = std::min(static_cast<std::size_t>(n), kMaxLen);
  fillCells(out, full, cells);
  bool fractionHalf = 10 * rest >= den && 2 * rest < den;  // 0.1 <= f < 0.5
  bool smallHalf = 10 * num >= den && 2 * num <= den;      // 0.1 <= r <= 0.5
  if ((fractionHalf || smallHalf) && cells < kMaxLen) out[cells++] = half;
  return cells;
}

}  // namespace

std::size_t writeBar(ValueText& out, char full, char half, int width, int64_t value, int64_t maximum) {
  if (maximum == 0 || width <= 0) return 0;
  // Sizes below 8 TB against a total below 2^59: 64 bits hold every product.
  constexpr int64_t kValueLimit = int64_t{1} << 43, kMaximumLimit = int64_t{1} << 59;
  if (width <= INT16_MAX && value > -kValueLimit && value < kValueLimit && maximum > -kMaximumLimit &&
      maximum < kMaximumLimit)
    return barCells<int64_t>(out, full, half, width, width * value, maximum);
  return barCells<Wide>(out, full, half, width, static_cast<Wide>(width) * value, maximum);
}

Str255 drawBar(char full, char half, int width, int64_t value, int64_t maximum) {
  ValueText bar;
  return textOf(bar, writeBar(bar, full, half, width, value, maximum));
}

Str255 mergeBars(std::string_view a, std::string_view b, MergeMode mode, char overlap) {
  if (mode == MergeMode::kLonger) mode = a.size() > b.size() ? MergeMode::kSecond : MergeMode::kFirst;
  // The shown bar gives the length; the other bar's extent is overlap.
  std::string_view shown = mode == MergeMode::kFirst ? b : a;
  std::size_t covered = mode == MergeMode::kFirst ? a.size() : b.size();
  std::string out(shown);
  for (std::size_t i = 0; i < out.size() && i < covered; ++i) out[i] = overlap;
  return Str255(out);
}

// mergeBars in place: the first bar stands in out, the second in second.
std::size_t writeDoubleBar(ValueText& out, const ReportFormat& format, MergeMode mode, int width,
                           int64_t value1, int64_t maximum1, int64_t value2, int64_t maximum2) {
  const auto& c = format.useChars;
  ValueText second;
  std::size_t a = writeBar(out, c[0], c[1], width, value1, maximum1);
  std::size_t b = writeBar(second, c[2], c[3], width, value2, maximum2);
  if (mode == MergeMode::kLonger) mode = a > b ? MergeMode::kSecond : MergeMode::kFirst;
  std::size_t shown = a, covered = b;
  if (mode == MergeMode::kFirst) {
    std::memcpy(out, second, b);
    shown = b, covered = a;
  }
  std::memset(out, c[4], std::min(shown, covered));
  return shown;
}

Str255 drawDoubleBar(const ReportFormat& format, MergeMode mode, int width, int64_t value1, int64_t maximum1,
                     int64_t value2, int64_t maximum2) {
  ValueText bar;
  return textOf(bar, writeDoubleBar(bar, format, mode, width, value1, maximum1, value2, maximum2));
}

double percentOf(int64_t value, int64_t total) {
  if (value == 0 || total == 0) return 0;
  return static_cast<double>(value) / static_cast<double>(total) * 100.0;
}

namespace {

// util::writeFixedText's text, worked out in 64 bits for the values a report
// mostly shows: positive, below 2^53, with at most three decimals, where
// mantissa * 10^decimals fits a word. Other values take util's way.
std::size_t fixedText(double number, int decimals, char (&out)[util::kFixedTextRoom]) {
  constexpr uint64_t kScales[] = {1, 10, 100, 1000};
  const uint64_t bits = std::bit_cast<uint64_t>(number);
  const int field = static_cast<int>(bits >> 52);  // the sign bit makes a negative number's field too large
  const int shift = 1075 - field;                  // number = mantissa / 2^shift
  if (decimals < 0 || decimals >= static_cast<int>(std::size(kScales)) || field == 0 || shift <= 0 ||
      shift >= 64)
    return util::writeFixedText(number, decimals, out);
  const uint64_t scale = kScales[decimals];
  uint64_t q = ((bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52) * scale;  // below 2^63
  const uint64_t rest = q & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
  q >>= shift;
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;  // to nearest, ties to even
  char* at = std::to_chars(out, out + util::kFixedTextRoom, q / scale).ptr;
  if (decimals > 0) {
    *at++ = '.';
    uint64_t fraction = q % scale;
    for (int i = decimals - 1; i >= 0; --i, fraction /= 10) at[i] = static_cast<char>('0' + fraction % 10);
    at += decimals;
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace

std::size_t writePercent(ValueText& out, double percent, const ReportFormat& format) {
  char digits[util::kFixedTextRoom];
  std::size_t n = std::min(fixedText(percent, format.percDots, digits), kMaxLen);
  std::memcpy(out, digits, n);
  if (n < kMaxLen) out[n++] = '%';
  return n;
}

Str255 percentText(double percent, const ReportFormat& format) {
  ValueText text;
  return textOf(text, writePercent(text, percent, format));
}

std::size_t writeNumber(ValueText& out, int64_t number) {
  return static_cast<std::size_t>(std::to_chars(out, out + kMaxLen, number).ptr - out);
}

std::size_t writeSize(ValueText& out, int64_t bytes, const ReportFormat& format) {
  double units = static_cast<double>(bytes);
  if (format.kbSize != 0) units /= static_cast<double>(format.kbSize);
  char digits[util::kFixedTextRoom];
  std::size_t n = std::min(fixedText(units, format.realDots, digits), kMaxLen);
  return writeLocalized(out, std::string_view(digits, n), format);
}

Str255 formatSize(int64_t bytes, const ReportFormat& format) {
  ValueText text;
  return textOf(text, writeSize(text, bytes, format));
}

std::size_t writeLocalized(ValueText& out, std::string_view number, const ReportFormat& format) {
  std::size_t n = 0;
  auto put = [&](char c) {
    if (n < kMaxLen) out[n++] = c;
  };
  auto at = [&](std::size_t i) { return i >= 1 && number[i] == '.' ? format.dotStyle : number[i]; };
  std::size_t size = number.size();
  std::size_t end = size, begin = 0;
  if (format.hasOrderStyle) {
    for (std::size_t i = 0; i < size; ++i)
      if (at(i) == format.dotStyle) {
        end = i;
        break;
      }
    // A sign is not a digit: "-1234" groups as "-1.234", not "-.1234".
    begin = size != 0 && (number[0] == '-' || number[0] == '+') ? 1 : 0;
  }
  if (!format.hasOrderStyle || end <= begin) {
    for (std::size_t i = 0; i < size; ++i) put(at(i));
    return n;
  }
  // The group mark goes in front of every third digit, counted from the last.
  for (std::size_t i = 0; i < begin; ++i) put(at(i));
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin && (end - i) % 3 == 0) put(format.orderStyle);
    put(at(i));
  }
  for (std::size_t i = end; i < size; ++i) put(at(i));
  return n;
}

Str255 localizeNumber(std::string_view number, const ReportFormat& format) {
  ValueText text;
  return textOf(text, writeLocalized(text, number, format));
}

}  // namespace report
