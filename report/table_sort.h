// The order of a period table's entries for a section: by size or by file
// count, largest first, ties in the order they stood.
#pragma once

#include "report/period_stats.h"

namespace report {

// Reorders the table into non-increasing order of size (in + out) or of file
// count; equal values keep their relative order. Any other key leaves the
// table as it is.
void sortTable(PeriodStats& stats, TableKind kind, SortKey key);

}  // namespace report
