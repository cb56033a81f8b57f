// The values the report macros insert: text bars and double bars, percentages,
// sizes in kilobytes and the number formats of the report. Every function is
// pure: figures and the current ReportFormat in, text out (at most 255
// characters, cut where longer). The write forms put the text into a
// ValueText and answer its length, for lines built without a copy per value;
// what they leave past that length is scratch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/main_config.h"
#include "platform/str_n.h"

namespace report {

using platform::Str255;

// The number formats and bar characters of a run. One record lives for the
// whole run: format directives of one template stay in force for the next.
struct ReportFormat {
  char dotStyle = '.';         // decimal character of sizes
  bool hasOrderStyle = false;  // group separator of sizes, when set
  char orderStyle = ' ';
  uint8_t percDots = 2;   // decimals of percentages
  uint8_t realDots = 2;   // decimals of sizes
  int32_t kbSize = 1024;  // bytes per size unit; 0 shows plain bytes
  // Full and half cell of a bar (and of a double bar's first bar), full and
  // half cell of the second bar, and the cell where the two overlap.
  std::array<char, 5> useChars = {'\xFE', '\xF9', '\x2A', '\xFA', '\xDB'};
};

// Room for one value: every value is cut to 255 characters.
using ValueText = char[Str255::kMaxLen];

// The defaults, with the bar characters of the configuration.
ReportFormat makeReportFormat(const util::MainConfig& config);

// r = width * value / maximum, exactly; round(r) full cells (half to even), one
// half cell when 0.1 <= frac(r) < 0.5 or 0.1 <= r <= 0.5. Empty for a zero
// maximum and for r <= 0; at most width characters (and 255): from r = width
// on, width full cells.
// A width of 0 or less draws nothing.
Str255 drawBar(char full, char half, int width, int64_t value, int64_t maximum);
std::size_t writeBar(ValueText& out, char full, char half, int width, int64_t value, int64_t maximum);

enum class MergeMode { kFirst, kSecond, kLonger };  // "1", "2", "S"

// Mode 1: as long as b, overlap where a reaches; mode 2: as long as a,
// overlap where b reaches; mode S: mode 2 when a is longer, else mode 1.
Str255 mergeBars(std::string_view a, std::string_view b, MergeMode mode, char overlap);

// Two bars of the same width, the first in useChars 1/2, the second in 3/4,
// merged with useChars 5 as overlap.
Str255 drawDoubleBar(const ReportFormat& format, MergeMode mode, int width, int64_t value1, int64_t maximum1,
                     int64_t value2, int64_t maximum2);
std::size_t writeDoubleBar(ValueText& out, const ReportFormat& format, MergeMode mode, int width,
                           int64_t value1, int64_t maximum1, int64_t value2, int64_t maximum2);

// value / total * 100; 0 when value is 0, and 0 when total is 0 (a damaged
// store with negative sizes can bring that about).
double percentOf(int64_t value, int64_t total);
// The percentage with percDots decimals (always "."), then "%".
Str255 percentText(double percent, const ReportFormat& format);
std::size_t writePercent(ValueText& out, double percent, const ReportFormat& format);

// The number in decimal, "-" in front when negative.
std::size_t writeNumber(ValueText& out, int64_t number);

// bytes / kbSize with realDots decimals, localized. A kbSize of 0 shows the
// plain byte count.
Str255 formatSize(int64_t bytes, const ReportFormat& format);
std::size_t writeSize(ValueText& out, int64_t bytes, const ReportFormat& format);
// Every "." after the first character becomes dotStyle; with an orderStyle
// the digits in front of the first dotStyle get it every three places.
Str255 localizeNumber(std::string_view number, const ReportFormat& format);
std::size_t writeLocalized(ValueText& out, std::string_view number, const ReportFormat& format);

}  // namespace report
