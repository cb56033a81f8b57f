#include "report/graphs.h"

#include <algorithm>
#include <cstring>

namespace report {

namespace {

constexpr std::size_t kMaxLen = Str255::kMaxLen;

}  // namespace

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

// The first bar stands in out, the second in second; the merge is made in place.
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

}  // namespace report
