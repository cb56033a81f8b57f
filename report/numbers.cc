#include "report/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "util/text_util.h"

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;

}  // namespace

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

}  // namespace report
