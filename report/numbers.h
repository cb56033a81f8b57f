// The numbers the report macros insert: counts, percentages and sizes in
// kilobytes, in the number formats of the run. Every function is pure:
// figures and the current ReportFormat in, text out, put into a ValueText
// (at most 255 characters, cut where longer) whose length it answers; what
// it leaves past that length is scratch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/report_format.h"

namespace report {

// value / total * 100; 0 when value is 0, and 0 when total is 0 (a damaged
// store with negative sizes can bring that about).
double percentOf(int64_t value, int64_t total);
// The percentage with percDots decimals (always "."), then "%".
std::size_t writePercent(ValueText& out, double percent, const ReportFormat& format);

// The number in decimal, "-" in front when negative.
std::size_t writeNumber(ValueText& out, int64_t number);

// bytes / kbSize with realDots decimals, localized (writeLocalized). A kbSize
// of 0 shows the plain byte count.
std::size_t writeSize(ValueText& out, int64_t bytes, const ReportFormat& format);
// Every "." after the first character becomes dotStyle; with an orderStyle
// the digits in front of the first dotStyle get it every three places.
std::size_t writeLocalized(ValueText& out, std::string_view number, const ReportFormat& format);

}  // namespace report
