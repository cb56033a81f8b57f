// The bars the report macros insert: text bars and double bars. Every
// function is pure: figures and the current ReportFormat in, text out, put
// into a ValueText (at most 255 characters, cut where longer) whose length
// it answers; what it leaves past that length is scratch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/report_format.h"

namespace report {

// r = width * value / maximum, exactly; round(r) full cells (half to even), one
// half cell when 0.1 <= frac(r) < 0.5 or 0.1 <= r <= 0.5. Empty for a zero
// maximum and for r <= 0; at most width characters (and 255): from r = width
// on, width full cells.
// A width of 0 or less draws nothing.
std::size_t writeBar(ValueText& out, char full, char half, int width, int64_t value, int64_t maximum);

enum class MergeMode { kFirst, kSecond, kLonger };  // "1", "2", "S"

// Two bars a and b of the same width, the first in useChars 1/2, the second
// in 3/4, merged with useChars 5 as overlap. Mode 1: as long as b, overlap
// where a reaches; mode 2: as long as a, overlap where b reaches; mode S:
// mode 2 when a is longer, else mode 1.
std::size_t writeDoubleBar(ValueText& out, const ReportFormat& format, MergeMode mode, int width,
                           int64_t value1, int64_t maximum1, int64_t value2, int64_t maximum2);

}  // namespace report
