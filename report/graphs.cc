#include "report/graphs.h"

#include <charconv>
#include <cmath>
#include <string>

#include "util/text_util.h"

namespace report {

ReportFormat makeReportFormat(const util::MainConfig& config) {
  ReportFormat format;
  format.useChars = config.useChars;
  return format;
}

// Exact arithmetic on r = num / den: a bar's cells must not depend on how a
// fraction such as 4.1 falls in binary floating point.
__extension__ typedef __int128 Wide;

Str255 drawBar(char full, char half, int width, int64_t value, int64_t maximum) {
  if (maximum == 0) return {};
  Wide num = static_cast<Wide>(width) * value;
  Wide den = maximum;
  if (den < 0) num = -num, den = -den;
  if (num <= 0) return {};  // zero or negative
  Wide whole = num / den;
  Wide rest = num % den;  // f = rest / den
  // A value above the maximum (an entry larger than the one measured
  // against) fills the field and stops there: a bar never passes its width.
  if (whole >= width) return Str255(std::string(static_cast<std::size_t>(width), full));
  Wide n = whole;  // r rounded, an exact half to the even neighbour
  if (2 * rest > den || (2 * rest == den && whole % 2 == 1)) ++n;
  Str255 bar;
  bar.resize(static_cast<std::size_t>(n), full);
  bool fractionHalf = 10 * rest >= den && 2 * rest < den;  // 0.1 <= f < 0.5
  bool smallHalf = 10 * num >= den && 2 * num <= den;      // 0.1 <= r <= 0.5
  if (fractionHalf || smallHalf) bar += half;
  return bar;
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

Str255 drawDoubleBar(const ReportFormat& format, MergeMode mode, int width, int64_t value1,
                     int64_t maximum1, int64_t value2, int64_t maximum2) {
  const auto& c = format.useChars;
  Str255 first = drawBar(c[0], c[1], width, value1, maximum1);
  Str255 second = drawBar(c[2], c[3], width, value2, maximum2);
  return mergeBars(first, second, mode, c[4]);
}

double percentOf(int64_t value, int64_t total) {
  if (value == 0 || total == 0) return 0;
  return static_cast<double>(value) / static_cast<double>(total) * 100.0;
}

Str255 percentText(double percent, const ReportFormat& format) {
  return util::numberTextFmt(percent, 0, format.percDots) + "%";
}

Str255 formatSize(int64_t bytes, const ReportFormat& format) {
  double units = static_cast<double>(bytes);
  if (format.kbSize != 0) units /= static_cast<double>(format.kbSize);
  return localizeNumber(util::numberTextFmt(units, 0, format.realDots), format);
}

Str255 localizeNumber(std::string_view number, const ReportFormat& format) {
  std::string s(number);
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] == '.') s[i] = format.dotStyle;
  if (format.hasOrderStyle) {
    std::size_t end = s.find(format.dotStyle);
    if (end == std::string::npos) end = s.size();
    // A sign is not a digit: "-1234" groups as "-1.234", not "-.1234".
    std::size_t begin = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (end > begin) {
      for (std::size_t k = end; k > begin + 3;) {
        k -= 3;
        s.insert(k, 1, format.orderStyle);
      }
    }
  }
  return Str255(s);
}

}  // namespace report
