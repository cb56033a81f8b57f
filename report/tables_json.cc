// The JSON document of the period's tables: one object, keys in a fixed
// order, numbers as integers except the shares (two decimals).
#include <string>

#include "report/period_tables.h"
#include "report/text_escape.h"

namespace report {

namespace {

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}
  // A member "key": value; the first of an object or array gets no comma.
  void key(std::string_view k) {
    comma();
    out_ += '"';
    out_ += k;
    out_ += "\":";
  }
  void number(std::string_view k, int64_t n) {
    key(k);
    out_ += std::to_string(n);
  }
  void share(std::string_view k, int64_t hundredths) {
    key(k);
    out_ += shareText(hundredths);
  }
  void text(std::string_view k, std::string_view cp866) {
    key(k);
    out_ += '"';
    appendJsonEscaped(out_, cp866);
    out_ += '"';
  }
  void open(char bracket) {
    out_ += bracket;
    first_ = true;
  }
  // An object in an array; a table's rows each begin a line.
  void openElement(bool onNewLine = false) {
    comma();
    if (onNewLine) out_ += '\n';
    open('{');
  }
  void close(char bracket) {
    out_ += bracket;
    first_ = false;
  }

 private:
  void comma() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

// Files and bytes, with their split by direction first where there is one.
struct Figures {
  int64_t filesIn, filesOut, files, bytesIn, bytesOut, bytes;
};
void writeFigures(JsonOut& j, const Figures& f, bool directions) {
  if (directions) {
    j.number("filesIn", f.filesIn);
    j.number("filesOut", f.filesOut);
  }
  j.number("files", f.files);
  if (directions) {
    j.number("bytesIn", f.bytesIn);
    j.number("bytesOut", f.bytesOut);
  }
  j.number("bytes", f.bytes);
}

}  // namespace

std::string tablesJson(const PeriodTables& tables) {
  std::string out;
  std::size_t rows = 0;
  for (const FigureTable& t : tables.tables) rows += t.rows.size();
  out.reserve(256 + rows * 200 + tables.days.size() * 48);
  JsonOut j(out);
  j.open('{');
  j.number("schema", kTablesSchema);
  const util::Period& p = tables.period;
  j.key("period");
  j.open('{');
  j.text("start", isoDate(p.start));
  j.text("end", isoDate(p.end));
  j.number("startDaysBack", p.startDaysBack);
  j.number("endDaysBack", p.endDaysBack);
  j.close('}');
  const PeriodTotals& t = tables.totals;
  j.key("totals");
  j.open('{');
  writeFigures(j, {t.filesIn, t.filesOut, t.totalFiles, t.sizeIn, t.sizeOut, t.totalSize}, true);
  j.close('}');
  j.key("days");
  j.open('[');
  for (const DayRow& d : tables.days) {
    j.openElement();
    j.text("date", isoDate(d.date));
    j.number("files", d.files);
    j.number("bytes", d.bytes);
    j.close('}');
  }
  j.close(']');
  for (const FigureTable& table : tables.tables) {
    j.key(table.key);
    j.open('[');
    for (const TableRow& r : table.rows) {
      j.openElement(true);
      j.text("name", r.name);
      if (table.key == "areas") j.text("description", r.description);
      writeFigures(j, {r.filesIn, r.filesOut, r.files, r.bytesIn, r.bytesOut, r.bytes}, table.directions);
      j.share("filesShare", r.filesShare);
      j.share("bytesShare", r.bytesShare);
      j.close('}');
    }
    j.close(']');
  }
  j.close('}');
  out += '\n';
  return out;
}

}  // namespace report
