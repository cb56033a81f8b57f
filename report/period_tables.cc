/*
 * Turns the collected statistics into finished tables: makePeriodTables hands a copy of each one
 * to fillTable, which sorts it by bytes and derives names, counts and shares, and then lays out
 * one row per day. Shares stay integers in hundredths of a percent until shareText prints them.
 * The caller's statistics are not changed, so their tables keep their order.
 */
#include "report/period_tables.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "report/table_sort.h"
#include "util/address_text.h"
#include "util/text_util.h"

namespace report {

namespace {

// 128 bits hold value * 10000 for every int64_t; in 64 bits the product would overflow from about
// 922 trillion on.
__extension__ typedef __int128 Wide;

template <typename Entry>
void fillCounts(TableRow& row, const Entry& e) {
  row.filesIn = e.filesIn, row.filesOut = e.filesOut, row.files = e.files();
  row.bytesIn = e.sizeIn, row.bytesOut = e.sizeOut, row.bytes = e.size();
}

// Being no template, this overload wins over the one above for downlinks, and the in and out
// fields keep their initial 0.
void fillCounts(TableRow& row, const DownlinkStat& e) {
  row.files = e.files();
  row.bytes = e.size();
}

std::string nameOf(const AreaStat& e) { return e.name.str(); }
std::string nameOf(const LinkStat& e) { return util::addressText(e.addr).str(); }
std::string nameOf(const DownlinkStat& e) { return util::addressText(e.addr).str(); }

// The entries come by value, so sorting moves a private copy around.
template <typename Entry>
void fillTable(FigureTable& table, std::vector<Entry> entries, const PeriodTotals& totals) {
  PeriodStats sorted;
  // sortTable's stable order by bytes: one owner of the tables' order.
  if constexpr (std::is_same_v<Entry, AreaStat>) {
    sorted.areas = std::move(entries);
    sortTable(sorted, TableKind::kAreas, SortKey::kSize);
    entries = std::move(sorted.areas);
  } else if constexpr (std::is_same_v<Entry, DownlinkStat>) {
    sorted.downlinks = std::move(entries);
    sortTable(sorted, TableKind::kDownlinks, SortKey::kSize);
    entries = std::move(sorted.downlinks);
  } else {
    // Origins take this branch too, as they have the same entry type as links; the sort key names
    // the member that holds them here.
    sorted.links = std::move(entries);
    sortTable(sorted, TableKind::kLinks, SortKey::kSize);
    entries = std::move(sorted.links);
  }
  table.rows.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TableRow& row = table.rows[i];
    const Entry& e = entries[i];
    row.name = nameOf(e);
    if constexpr (std::is_same_v<Entry, AreaStat>) row.description = e.description.str();
    fillCounts(row, e);
    // Reads the counts from the row, so it must follow fillCounts.
    row.filesShare = shareOf(row.files, totals.totalFiles);
    row.bytesShare = shareOf(row.bytes, totals.totalSize);
  }
}

}  // namespace

int64_t shareOf(int64_t value, int64_t total) {
  if (total <= 0) return 0;
  const Wide scaled = Wide{value} * 10000;
  // Nearest, halves away from zero.
  const Wide q = (scaled >= 0 ? scaled + total / 2 : scaled - total / 2) / total;
  return static_cast<int64_t>(q);
}

std::string shareText(int64_t hundredths) {
  const bool negative = hundredths < 0;
  // Negating as unsigned also works for the smallest int64_t. With the sign kept apart, -5 prints
  // as "-0.05"; dividing it directly would lose the minus.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  const uint64_t cents = magnitude % 100;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  return text;
}

std::string isoDate(util::CalDate date) {
  return util::padZeros(util::numberText(date.year), 4).str() + "-" +
         util::padZeros(util::numberText(date.month), 2).str() + "-" +
         util::padZeros(util::numberText(date.day), 2).str();
}

PeriodTables makePeriodTables(const PeriodStats& stats, const util::Period& period, util::CalDate today) {
  PeriodTables t;
  t.period = period;
  t.totals = stats.totals;
  t.tables[0] = {"areas", "Areas", true, {}};
  t.tables[1] = {"links", "Links", true, {}};
  t.tables[2] = {"origins", "Origins", true, {}};
  t.tables[3] = {"downlinks", "Downlinks", false, {}};
  fillTable(t.tables[0], stats.areas, stats.totals);
  fillTable(t.tables[1], stats.links, stats.totals);
  fillTable(t.tables[2], stats.origins, stats.totals);
  fillTable(t.tables[3], stats.downlinks, stats.totals);
  // Both ends count, so 31 to 0 days back makes 32 rows. The max keeps a reversed period from
  // becoming a huge unsigned size.
  const int dayCount = std::max(0, period.startDaysBack - period.endDaysBack + 1);
  t.days.resize(static_cast<std::size_t>(dayCount));
  for (int i = 0; i < dayCount; ++i) {
    DayRow& day = t.days[static_cast<std::size_t>(i)];
    day.date = util::daysBack(today, period.startDaysBack - i);
    // Days without figures keep their zeros.
    if (static_cast<std::size_t>(i) < stats.days.size()) {
      day.files = stats.days[static_cast<std::size_t>(i)].files;
      day.bytes = stats.days[static_cast<std::size_t>(i)].size;
    }
  }
  return t;
}

}  // namespace report
