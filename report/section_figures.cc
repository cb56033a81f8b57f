/*
 * Presents the four tables in one record shape, so that callers need not know the entry type.
 * entryAt chooses the table by kind and lets the matching figuresOf overload convert the entry;
 * SectionFigures reads through entryAt too. It takes the top entry from position 0, so the table
 * has to be sorted before it is built.
 */
#include "report/section_figures.h"

#include <algorithm>
#include <functional>

namespace report {

namespace {

EntryFigures figuresOf(const AreaStat& e) {
  return {e.name.view(), {}, e.sizeIn, e.sizeOut, e.filesIn, e.filesOut, e.size(), e.files()};
}
EntryFigures figuresOf(const LinkStat& e) {
  return {{}, e.addr, e.sizeIn, e.sizeOut, e.filesIn, e.filesOut, e.size(), e.files()};
}
// No split by direction is taken from a downlink: the four direction figures are 0.
EntryFigures figuresOf(const DownlinkStat& e) { return {{}, e.addr, 0, 0, 0, 0, e.size(), e.files()}; }

}  // namespace

std::optional<EntryFigures> entryAt(const PeriodStats& stats, TableKind kind, std::size_t pos) {
  auto pick = [pos](const auto& table) -> std::optional<EntryFigures> {
    if (pos >= table.size()) return std::nullopt;
    return figuresOf(table[pos]);
  };
  switch (kind) {
    case TableKind::kAreas: return pick(stats.areas);
    case TableKind::kLinks: return pick(stats.links);
    case TableKind::kOrigins: return pick(stats.origins);
    case TableKind::kDownlinks: return pick(stats.downlinks);
    case TableKind::kNone: break;
  }
  return std::nullopt;
}

SectionFigures::SectionFigures(const PeriodStats& stats, TableKind kind) : stats_(&stats), kind_(kind) {
  std::size_t count = tableCount(stats, kind);
  // An empty table leaves top at its defaults and maxFiles at 0.
  if (count == 0) return;
  top = *entryAt(stats, kind, 0);
  maxFiles = top.files;
  for (std::size_t i = 1; i < count; ++i) maxFiles = std::max(maxFiles, entryAt(stats, kind, i)->files);
}

const std::vector<int64_t>& SectionFigures::sortedFiles() const {
  if (!sorted_) {
    std::size_t count = tableCount(*stats_, kind_);
    sortedFiles_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) sortedFiles_.push_back(entryAt(*stats_, kind_, i)->files);
    // A section ordered by files already stands this way, and one linear pass then spares the
    // sort.
    if (!std::is_sorted(sortedFiles_.begin(), sortedFiles_.end(), std::greater<>()))
      std::sort(sortedFiles_.begin(), sortedFiles_.end(), std::greater<>());
    sorted_ = true;
  }
  return sortedFiles_;
}

}  // namespace report
