// The number formats and bar characters of a report run, and the room a
// macro's value is written into.
#pragma once

#include <array>
#include <cstdint>

#include "platform/str_n.h"
#include "util/main_config.h"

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
inline ReportFormat makeReportFormat(const util::MainConfig& config) {
  ReportFormat format;
  format.useChars = config.useChars;
  return format;
}

}  // namespace report
