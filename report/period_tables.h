// The period's figures as they leave the program outside the templates: the
// four tables in full, each sorted by bytes (busiest first, equal bytes in
// the order their key first occurred), with every entry's shares of the
// totals, the totals and the files and bytes of each day. One computation
// serves the console tables, the JSON document and the web page, so the
// three always show the same figures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/period_stats.h"
#include "util/calendar.h"

namespace report {

// A share of a total in hundredths of a percent, rounded to the nearest
// (halves up), computed exactly from the 64-bit figures; 0 when the total
// is 0 or less.
int64_t shareOf(int64_t value, int64_t total);
// The share as a decimal number with two places: "66.67", "100.00", "0.00".
std::string shareText(int64_t hundredths);

// One entry of a table. Downlinks count no directions: their in and out
// figures stay 0 and only files and bytes are set.
struct TableRow {
  std::string name;         // the tag or the address, code page 866
  std::string description;  // areas only, code page 866
  int64_t filesIn = 0, filesOut = 0, files = 0;
  int64_t bytesIn = 0, bytesOut = 0, bytes = 0;
  int64_t filesShare = 0, bytesShare = 0;  // of the period's totals, shareOf
};

struct FigureTable {
  std::string_view key;    // "areas", "links", "origins", "downlinks"
  std::string_view title;  // "Areas", "Links", ...
  bool directions = true;  // false for downlinks
  std::vector<TableRow> rows;
};

struct DayRow {
  util::CalDate date;
  int64_t files = 0;
  int64_t bytes = 0;
};

struct PeriodTables {
  util::Period period;
  PeriodTotals totals;
  std::array<FigureTable, 4> tables;  // areas, links, origins, downlinks
  std::vector<DayRow> days;           // the period's days, the first first
};

// REQUIRES: stats' tables stand in the order their keys first occurred (no
// sortTable since they were read); stats.days has one entry per day of
// period, or none (then every day shows 0).
PeriodTables makePeriodTables(const PeriodStats& stats, const util::Period& period, util::CalDate today);

// "YYYY-MM-DD".
std::string isoDate(util::CalDate date);

// The console form: the period, the four tables in aligned columns and the
// totals, code page 866, lines ended by "\n".
std::string tablesText(const PeriodTables& tables);

// The JSON document (schema 1, the manual describes it), plain ASCII: every
// character past ASCII is a \u escape. Ends with "\n".
inline constexpr int kTablesSchema = 1;
std::string tablesJson(const PeriodTables& tables);

}  // namespace report
