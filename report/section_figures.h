// The templates' view of the period's tables: any table's entry as one set
// of figures, and what every line of a section measures against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/fido_addr.h"
#include "report/period_stats.h"

namespace report {

// One entry's figures, whatever its table.
struct EntryFigures {
  std::string_view name;  // areas
  FidoAddr addr;          // the address tables
  int64_t sizeIn = 0, sizeOut = 0, filesIn = 0, filesOut = 0, size = 0, files = 0;
};

// The entry at a 0-based position of a table, when there is one; its name
// points into stats.
std::optional<EntryFigures> entryAt(const PeriodStats& stats, TableKind kind, std::size_t pos);

// What every line of one section measures against, made once per section;
// the sorted file counts only when a line asks for them.
class SectionFigures {
 public:
  SectionFigures() = default;
  // REQUIRES: stats outlives the figures and keeps its order meanwhile.
  SectionFigures(const PeriodStats& stats, TableKind kind);

  EntryFigures top;      // the entry at position 1
  int64_t maxFiles = 0;  // largest file count of the table

  // All file counts, non-increasing.
  const std::vector<int64_t>& sortedFiles() const;

 private:
  const PeriodStats* stats_ = nullptr;
  TableKind kind_ = TableKind::kNone;
  mutable bool sorted_ = false;
  mutable std::vector<int64_t> sortedFiles_;
};

}  // namespace report
