// The console form of the period's tables.
#include <algorithm>
#include <string>
#include <vector>

#include "report/period_tables.h"
#include "util/text_util.h"

namespace report {

namespace {

// Cells of one table, the first column left-aligned, the others right; a
// last column marked free is written unpadded.
class Columns {
 public:
  explicit Columns(std::vector<std::string> heads, bool lastFree) : lastFree_(lastFree) {
    rows_.push_back(std::move(heads));
  }
  void add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  // Widths are taken over all rows, heads included, so nothing can be written before the last row
  // is added. The head row sets the number of columns; a row with more cells would index past
  // widths.
  void writeTo(std::string& out) const {
    std::vector<std::size_t> widths(rows_.front().size(), 0);
    for (const auto& row : rows_)
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) {
        const bool last = c + 1 == row.size();
        // Counted in bytes, so a cell is taken to fill one console column per byte. Under the head
        // "Files" the cell "12" has pad 3 and is written as three blanks and 12.
        const std::size_t pad = widths[c] - row[c].size();
        if (c > 0) line += "  ";
        if (c == 0 || (last && lastFree_)) {
          line += row[c];
          if (!last) line.append(pad, ' ');
        } else {
          line.append(pad, ' ');
          line += row[c];
        }
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Trailing blanks are gone by now, so an empty description leaves neither its separator nor
      // padding behind.
      out += line;
      out += '\n';
    }
  }

 private:
  bool lastFree_;
  std::vector<std::vector<std::string>> rows_;
};

std::string num(int64_t n) { return util::numberText(n).str(); }

// A name or description for the console: a control byte from a ticket
// would drive the terminal, so it shows as "?".
std::string shown(std::string_view text) {
  std::string out(text);
  // The cast matters where char is signed: bytes from 0x80 up would be negative there, test below
  // 0x20 and turn into "?".
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

void writeTable(std::string& out, const FigureTable& table) {
  out += table.title;
  out += '\n';
  const bool areas = table.key == "areas";
  // Heads and cells are matched by position alone: a change of columns here needs the same change
  // in the cells below.
  std::vector<std::string> heads =
      table.directions ? std::vector<std::string>{"Name",     "Files in",  "Files out", "Files",  "Files %",
                                                  "Bytes in", "Bytes out", "Bytes",     "Bytes %"}
                       : std::vector<std::string>{"Name", "Files", "Files %", "Bytes", "Bytes %"};
  if (areas) heads.push_back("Description");
  // Only the areas table ends in free text; the others end in a share, which has to stay
  // right-aligned.
  Columns columns(std::move(heads), areas);
  for (const TableRow& r : table.rows) {
    std::vector<std::string> cells =
        table.directions
            ? std::vector<std::string>{shown(r.name),           num(r.filesIn), num(r.filesOut), num(r.files),
                                       shareText(r.filesShare), num(r.bytesIn), num(r.bytesOut), num(r.bytes),
                                       shareText(r.bytesShare)}
            : std::vector<std::string>{shown(r.name), num(r.files), shareText(r.filesShare), num(r.bytes),
                                       shareText(r.bytesShare)};
    if (areas) cells.push_back(shown(r.description));
    columns.add(std::move(cells));
  }
  // A table with no rows shows "(none)" instead of its heads.
  if (table.rows.empty()) {
    out += "(none)\n";
  } else {
    columns.writeTo(out);
  }
  out += '\n';
}

}  // namespace

std::string tablesText(const PeriodTables& tables) {
  std::string out;
  const util::Period& p = tables.period;
  // With 7 and 1 days back the line ends in "(-D7/1)".
  out += "Period " + isoDate(p.start) + " .. " + isoDate(p.end) + " (-D" + num(p.startDaysBack) + "/" +
         num(p.endDaysBack) + ")\n\n";
  for (const FigureTable& table : tables.tables) writeTable(out, table);
  const PeriodTotals& t = tables.totals;
  out += "Totals\n";
  // The empty head is still padded to the width of "All", so the other heads stay above their
  // numbers.
  Columns totals({"", "Files in", "Files out", "Files", "Bytes in", "Bytes out", "Bytes"}, false);
  totals.add({"All", num(t.filesIn), num(t.filesOut), num(t.totalFiles), num(t.sizeIn), num(t.sizeOut),
              num(t.totalSize)});
  totals.writeTo(out);
  return out;
}

}  // namespace report
