/*
 * Turns one PeriodTables into a complete HTML document and stores it through replaceFile. htmlPage
 * walks the document from top to bottom and hands a single Page to helpers, each appending its
 * finished piece, so the order of the calls is the order of the output. Markup and fixed words go
 * in through raw(), names and descriptions through text(), which escapes them. Charts and tables
 * read the same rows, and the charts draw no bar without a positive maximum to divide by. A
 * chart's id ties its parts together: its title and its patterns derive their ids from it.
 */
#include "report/html_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "report/file_replace.h"
#include "report/messages.h"
#include "report/text_escape.h"

namespace report {

namespace {

// Light fills under dark strokes: files are hatched, bytes cross-hatched,
// so the charts read the same in grey on paper.
constexpr std::string_view kStyle =
    "body{font:15px/1.45 sans-serif;color:#111;background:#fff;max-width:72em;margin:1em auto;padding:0 1em}"
    "h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.25em;margin:1.2em 0 .4em;border-bottom:1px solid #999}"
    "table{border-collapse:collapse;margin:.4em 0 1.2em;font-variant-numeric:tabular-nums}"
    "caption{text-align:left;font-weight:bold;padding:.2em 0}"
    "th,td{border:1px solid #aaa;padding:.1em .45em;text-align:right;vertical-align:top}"
    "thead th{background:#eee}tbody th,td.d,th[data-key=name],th[data-key=description]{text-align:left}"
    "tbody th{font-weight:normal}"
    ".charts{display:flex;flex-wrap:wrap;gap:0 2em}figure{margin:.5em 0 1em}figcaption{font-size:.9em}"
    "svg{max-width:100%;height:auto}svg text{font:12px sans-serif;fill:#111}svg .t{font-weight:bold;font-size:13px}"
    "@media print{body{max-width:none;margin:0;font-size:10pt}.charts{display:block}"
    "figure,tr{break-inside:avoid}thead{display:table-header-group}thead th{background:none}}";

// Selects the figure a chart shows, and with it the pattern, the unit word and the row field.
enum class Measure { kFiles, kBytes };

// What a chart's id gets for the id of a measure's pattern.
std::string_view patternSuffix(Measure m) { return m == Measure::kFiles ? "-pf" : "-pb"; }

// The pattern of a measure, defined in every chart that uses it (ids are
// made unique by the chart's id).
void patternDef(std::string& out, std::string_view chartId, Measure m) {
  // The id put together here has to equal the one in the bars' fill="url(#...)", which is built
  // from the same chart id and patternSuffix(). If the two differ, the bars lose their fill.
  out += "<pattern id=\"";
  out += chartId;
  out += patternSuffix(m);
  out += "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">";
  if (m == Measure::kFiles) {
    // The long stroke crosses the tile from corner to corner. The two short ones at the other
    // corners carry on the strokes of the neighbouring tiles, which would otherwise show notches
    // where tiles meet.
    out +=
        "<rect width=\"6\" height=\"6\" fill=\"#a9cbe8\"/><path d=\"M0 6L6 0M-1 1L1 -1M5 7L7 5\" "
        "stroke=\"#1d4f7a\" stroke-width=\"1.3\"/>";
  } else {
    // One horizontal and one vertical stroke through the middle of the 6 by 6 tile; both reach the
    // edges, so they join up across tiles into a grid.
    out +=
        "<rect width=\"6\" height=\"6\" fill=\"#f3c58e\"/><path d=\"M0 3H6M3 0V6\" stroke=\"#7a4310\" "
        "stroke-width=\"1.1\"/>";
  }
  out += "</pattern>";
}

// Collects the page in one string. Each appending method returns the Page, so a line of markup
// reads as one chain of calls.
class Page {
 public:
  // The reserve is an estimate that saves reallocations; the string still grows past it when
  // needed.
  explicit Page(std::size_t reserve) { out.reserve(reserve); }
  // Appends s unchanged, so it is for the page's own markup and fixed words. A name from the
  // tables belongs in text().
  Page& raw(std::string_view s) {
    out += s;
    return *this;
  }
  // Takes bytes of code page 866 and appends them escaped for HTML. Cut or compare a name before
  // this call, while a character is still one byte.
  Page& text(std::string_view cp866) {
    appendHtmlEscaped(out, cp866, true);
    return *this;
  }
  // A plain int converts equally well to int64_t and to double, so num(kWidth) would be ambiguous;
  // that is why callers write int64_t{...} or a cast.
  Page& num(int64_t n) {
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room
    // and its error code needs no test.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
    return *this;
  }
  Page& num(double pixels) {  // to a tenth; never negative
    // Rounds first and then splits: 12.34 becomes 123 tenths and prints as "12.3". A negative
    // value would carry its sign into both parts, -1.5 giving "-1.-5", hence the precondition.
    const int64_t tenths = std::llround(pixels * 10);
    return num(tenths / 10).raw(".").num(tenths % 10);
  }
  std::string out;
};

std::string measureWord(Measure m) { return m == Measure::kFiles ? "files" : "bytes"; }

int64_t valueOf(const TableRow& r, Measure m) { return m == Measure::kFiles ? r.files : r.bytes; }

// The first kLeadingBars rows of the table by the measure, largest first,
// ties in the table's order (by bytes, then first seen).
std::vector<const TableRow*> leaders(const FigureTable& table, Measure m) {
  // Holds pointers into table.rows, so the result is valid as long as the table lives and its rows
  // stay unchanged.
  std::vector<const TableRow*> rows;
  rows.reserve(table.rows.size());
  for (const TableRow& r : table.rows) rows.push_back(&r);
  // A table with fewer rows than kLeadingBars gives all of them; an empty one gives n = 0 and an
  // empty result.
  const std::size_t n = std::min(kLeadingBars, rows.size());
  std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(),
                    [m](const TableRow* a, const TableRow* b) {
                      const int64_t va = valueOf(*a, m), vb = valueOf(*b, m);
                      // partial_sort does not keep equal elements in order. The rows lie in one
                      // vector, so comparing addresses compares table positions: of two areas with
                      // 5 files each, the earlier row comes first.
                      return va != vb ? va > vb : a < b;
                    });
  rows.resize(n);
  return rows;
}

// A name as a chart shows it: at most 24 characters, "..." after a cut.
std::string shortName(std::string_view name) {
  // 24 characters pass whole; 25 become the first 21 and three dots, 24 again. The cut falls on
  // the unescaped name, so it cannot split an entity such as "&lt;".
  constexpr std::size_t kMax = 24;
  return name.size() <= kMax ? std::string(name) : std::string(name.substr(0, kMax - 3)) + "...";
}

// Horizontal bars, one per leading entry, each with its name before it and
// its figure after it.
void leaderChart(Page& p, std::string_view id, std::string_view title, const FigureTable& table, Measure m) {
  const std::vector<const TableRow*> rows = leaders(table, m);
  // Across: labels up to 160, bars from 160 to at most 380, and the rest up to 470 for the figure
  // after the bar.
  constexpr int kWidth = 470, kLabel = 160, kBarMax = 220, kRow = 20, kTop = 26;
  // Ten rows give 26 + 200 + 6 = 232. With no rows, one row's height is still kept, 52 in all, so
  // that the "Nothing in the period." line at y = 42 fits.
  const int height = kTop + std::max<int>(1, static_cast<int>(rows.size())) * kRow + 6;
  p.raw("<figure id=\"")
      .raw(id)
      .raw("\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
      .num(int64_t{kWidth});
  p.raw("\" height=\"").num(int64_t{height}).raw("\" viewBox=\"0 0 ").num(int64_t{kWidth}).raw(" ");
  p.num(int64_t{height}).raw("\" role=\"img\" aria-labelledby=\"").raw(id).raw("-t\"><title id=\"").raw(id);
  p.raw("-t\">").raw(title).raw("</title><defs>");
  patternDef(p.out, id, m);
  p.raw("</defs><text class=\"t\" x=\"0\" y=\"15\">").raw(title).raw("</text>");
  // Starts at 0, so with no rows or no positive figure it stays 0; then the message is written and
  // the loop below, which divides by max, does not run.
  int64_t max = 0;
  for (const TableRow* r : rows) max = std::max(max, valueOf(*r, m));
  if (rows.empty() || max <= 0) p.raw("<text x=\"0\" y=\"42\">Nothing in the period.</text>");
  for (std::size_t i = 0; i < rows.size() && max > 0; ++i) {
    const TableRow& r = *rows[i];
    const int64_t v = valueOf(r, m);
    const int y = kTop + static_cast<int>(i) * kRow;
    // With a maximum of 150, a figure of 75 gets 0.5 * 220 = 110. A figure of 1 against 1000 would
    // get 0.22 and is raised to 1 so that it stays visible; zero keeps width 0.
    const double w = v <= 0 ? 0.0 : std::max(1.0, static_cast<double>(v) / static_cast<double>(max) * kBarMax);
    // The tooltip carries the full name, since the label may be cut.
    p.raw("<g><title>").text(r.name).raw(": ").num(v).raw(" ").raw(measureWord(m)).raw("</title>");
    p.raw("<text x=\"").num(int64_t{kLabel - 6}).raw("\" y=\"").num(int64_t{y + 14});
    p.raw("\" text-anchor=\"end\">").text(shortName(r.name)).raw("</text>");
    p.raw("<rect x=\"").num(int64_t{kLabel}).raw("\" y=\"").num(int64_t{y + 3}).raw("\" width=\"").num(w);
    p.raw("\" height=\"14\" fill=\"url(#").raw(id).raw(patternSuffix(m));
    p.raw(")\" stroke=\"#333\" stroke-width=\".6\"/><text x=\"").num(kLabel + w + 5).raw("\" y=\"");
    p.num(int64_t{y + 14}).raw("\">").num(v).raw("</text></g>");
  }
  p.raw("</svg></figure>\n");
}

// Files and bytes of every day of the period: two panels of columns, the
// first and last day and each panel's largest figure written out.
void dayChart(Page& p, const PeriodTables& t) {
  constexpr int kWidth = 760, kLeft = 10, kPlot = 740, kPanel = 110, kGap = 46;
  const std::string_view id = "chart-days";
  // At least 1, so that a period without days does not divide by zero below.
  const std::size_t n = std::max<std::size_t>(1, t.days.size());
  const double step = static_cast<double>(kPlot) / static_cast<double>(n);
  // A fifth of each step is left as a gap: 31 days give a step of about 23.9 and columns of 19.1.
  // Above 592 days the minimum of 1 takes over and the gaps close up.
  const double barWidth = std::max(1.0, step * 0.8);
  const int height = 2 * (kPanel + kGap) + 10;
  p.raw("<figure id=\"")
      .raw(id)
      .raw("\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"")
      .num(int64_t{kWidth});
  p.raw("\" height=\"").num(int64_t{height}).raw("\" viewBox=\"0 0 ").num(int64_t{kWidth}).raw(" ");
  p.num(int64_t{height}).raw("\" role=\"img\" aria-labelledby=\"chart-days-t\">");
  p.raw("<title id=\"chart-days-t\">Files and bytes per day</title><defs>");
  patternDef(p.out, id, Measure::kFiles);
  patternDef(p.out, id, Measure::kBytes);
  p.raw("</defs>");
  int panel = 0;
  for (Measure m : {Measure::kFiles, Measure::kBytes}) {
    // The first panel starts at 22, the second at 178. The 46 between the panels hold the dates
    // under one and the heading over the next.
    const int top = panel++ * (kPanel + kGap) + 22;
    int64_t max = 0;
    // Each panel is scaled to its own largest figure, so heights compare within a panel but not
    // between files and bytes.
    for (const DayRow& d : t.days) max = std::max(max, m == Measure::kFiles ? d.files : d.bytes);
    p.raw("<text class=\"t\" x=\"").num(int64_t{kLeft}).raw("\" y=\"").num(int64_t{top - 6});
    p.raw("\">").raw(m == Measure::kFiles ? "Files" : "Bytes").raw(" per day (largest: ").num(max);
    p.raw(")</text><line x1=\"").num(int64_t{kLeft}).raw("\" x2=\"").num(int64_t{kLeft + kPlot});
    p.raw("\" y1=\"").num(int64_t{top + kPanel}).raw("\" y2=\"").num(int64_t{top + kPanel});
    p.raw("\" stroke=\"#333\"/>");
    for (std::size_t i = 0; i < t.days.size() && max > 0; ++i) {
      const DayRow& d = t.days[i];
      const int64_t v = m == Measure::kFiles ? d.files : d.bytes;
      // A day without figures draws nothing but keeps its place, because x follows from the index
      // i.
      if (v <= 0) continue;
      const double h = std::max(1.0, static_cast<double>(v) / static_cast<double>(max) * kPanel);
      // SVG's y grows downwards: a column standing on the base line begins at the base minus its
      // height.
      p.raw("<rect x=\"").num(kLeft + step * static_cast<double>(i)).raw("\" y=\"").num(top + kPanel - h);
      p.raw("\" width=\"").num(barWidth).raw("\" height=\"").num(h).raw("\" fill=\"url(#chart-days");
      p.raw(patternSuffix(m)).raw(")\" stroke=\"#333\" stroke-width=\".4\"><title>");
      p.raw(isoDate(d.date)).raw(": ").num(v).raw(" ").raw(measureWord(m)).raw("</title></rect>");
    }
    // front() and back() need at least one day. A single day is written at both ends.
    if (!t.days.empty()) {
      const int y = top + kPanel + 15;
      p.raw("<text x=\"").num(int64_t{kLeft}).raw("\" y=\"").num(int64_t{y}).raw("\">");
      p.raw(isoDate(t.days.front().date)).raw("</text><text x=\"").num(int64_t{kLeft + kPlot});
      p.raw("\" y=\"").num(int64_t{y}).raw("\" text-anchor=\"end\">").raw(isoDate(t.days.back().date));
      p.raw("</text>");
    }
  }
  p.raw(
      "</svg><figcaption>Hatched: files; cross-hatched: bytes. The table of days follows the charts."
      "</figcaption></figure>\n");
}

// A column: its heading, the JSON key of its figure, and the figure.
struct Column {
  // The same entry drives the heading and the cells below it, so the two cannot get out of step.
  std::string_view head;
  std::string_view key;
  int64_t TableRow::*field;
  // Shares and counts are both int64_t, so the type cannot tell them apart; this flag sends the
  // value through shareText() instead of num().
  bool share;
};

constexpr Column kSplitColumns[] = {
    {"Files in", "filesIn", &TableRow::filesIn, false},
    {"Files out", "filesOut", &TableRow::filesOut, false},
    {"Files", "files", &TableRow::files, false},
    {"Bytes in", "bytesIn", &TableRow::bytesIn, false},
    {"Bytes out", "bytesOut", &TableRow::bytesOut, false},
    {"Bytes", "bytes", &TableRow::bytes, false},
    {"Files %", "filesShare", &TableRow::filesShare, true},
    {"Bytes %", "bytesShare", &TableRow::bytesShare, true},
};
constexpr Column kTotalColumns[] = {
    {"Files", "files", &TableRow::files, false},
    {"Bytes", "bytes", &TableRow::bytes, false},
    {"Files %", "filesShare", &TableRow::filesShare, true},
    {"Bytes %", "bytesShare", &TableRow::bytesShare, true},
};

// Both arguments go in unescaped, so pass fixed text.
void headCell(Page& p, std::string_view head, std::string_view key) {
  p.raw("<th scope=\"col\" data-key=\"").raw(key).raw("\">").raw(head).raw("</th>");
}

void figureTable(Page& p, const FigureTable& table) {
  // Decides on the description column twice, in the heading and in each row; both must agree or
  // the figures shift under the wrong headings.
  const bool areas = table.key == "areas";
  // The two arrays differ in length. Wrapping each in a span keeps the length, which bare arrays
  // would lose here by turning into pointers.
  const std::span<const Column> columns =
      table.directions ? std::span<const Column>(kSplitColumns) : std::span<const Column>(kTotalColumns);
  p.raw("<table id=\"table-").raw(table.key).raw("\"><caption>").raw(table.title).raw(" (");
  p.num(static_cast<int64_t>(table.rows.size())).raw(")</caption>\n<thead><tr>");
  headCell(p, areas ? "Area" : "Address", "name");
  if (areas) headCell(p, "Description", "description");
  for (const Column& c : columns) headCell(p, c.head, c.key);
  p.raw("</tr></thead>\n<tbody>\n");
  // End tags of cells and rows are left out, as HTML allows: they would be
  // a fifth of a large page.
  for (const TableRow& r : table.rows) {
    p.raw("<tr><th scope=\"row\">").text(r.name);
    if (areas) p.raw("<td class=\"d\">").text(r.description);
    for (const Column& c : columns) {
      p.raw("<td>");
      if (c.share) {
        p.raw(shareText(r.*c.field));
      } else {
        p.num(r.*c.field);
      }
    }
    p.raw("\n");
  }
  p.raw("</tbody></table>\n");
  // An empty table still gets its caption with (0) and its headings, and then this line.
  if (table.rows.empty()) p.raw("<p>None in the period.</p>\n");
}

void totalsTable(Page& p, const PeriodTotals& t) {
  p.raw("<table id=\"totals\"><caption>Totals</caption>\n<thead><tr><th scope=\"col\">Direction</th>");
  headCell(p, "Files", "files");
  headCell(p, "Bytes", "bytes");
  p.raw("</tr></thead>\n<tbody>\n");
  // The "All" row shows the totals as PeriodTotals holds them; nothing is added up here.
  const struct {
    std::string_view name;
    int64_t files, bytes;
  } rows[] = {{"In", t.filesIn, t.sizeIn}, {"Out", t.filesOut, t.sizeOut}, {"All", t.totalFiles, t.totalSize}};
  for (const auto& r : rows) {
    p.raw("<tr><th scope=\"row\" data-key=\"").raw(r.name).raw("\">").raw(r.name);
    p.raw("<td>").num(r.files).raw("<td>").num(r.bytes).raw("\n");
  }
  p.raw("</tbody></table>\n");
}

void daysTable(Page& p, const PeriodTables& t) {
  // A details element starts closed, so a long period does not push the other tables far down the
  // page.
  p.raw(
      "<details><summary>Files and bytes per day</summary>\n<table id=\"table-days\"><caption>Days</caption>"
      "<thead><tr>");
  headCell(p, "Date", "date");
  headCell(p, "Files", "files");
  headCell(p, "Bytes", "bytes");
  p.raw("</tr></thead>\n<tbody>\n");
  for (const DayRow& d : t.days) {
    p.raw("<tr><th scope=\"row\"><time>").raw(isoDate(d.date)).raw("</time><td>").num(d.files);
    p.raw("<td>").num(d.bytes).raw("\n");
  }
  p.raw("</tbody></table></details>\n");
}

}  // namespace

std::string htmlPage(const PeriodTables& t, std::string_view node) {
  std::size_t rows = t.days.size();
  for (const FigureTable& table : t.tables) rows += table.rows.size();
  // 31 days and 300 table rows reserve 8192 + 331 * 120 = 47912 bytes.
  Page p(8192 + rows * 120);
  const std::string start = isoDate(t.period.start), end = isoDate(t.period.end);
  p.raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  // 'unsafe-inline' for styles lets the style element below apply; scripts have no such exception
  // and fall under default-src 'none'.
  p.raw(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n");
  p.raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  p.raw("<title>File echo figures ").raw(start).raw(" to ").raw(end);
  if (!node.empty()) p.raw(", ").text(node);
  p.raw("</title>\n<style>")
      .raw(kStyle)
      .raw("</style>\n</head>\n<body>\n<header><h1>File echo figures</h1>\n<p>");
  if (!node.empty()) p.raw("Node <b>").text(node).raw("</b>. ");
  p.raw("Period <time datetime=\"").raw(start).raw("\">").raw(start).raw("</time> to <time datetime=\"");
  p.raw(end).raw("\">").raw(end).raw("</time> (").num(static_cast<int64_t>(t.days.size())).raw(" days).</p>");
  p.raw("</header>\n<main>\n<section id=\"summary\"><h2>Summary</h2>\n");
  totalsTable(p, t.totals);
  p.raw("</section>\n<section id=\"charts\"><h2>Charts</h2>\n");
  dayChart(p, t);
  p.raw("<div class=\"charts\">\n");
  // The position decides: the first table must be the areas and the second the links, and both
  // must exist.
  const FigureTable& areas = t.tables[0];
  const FigureTable& links = t.tables[1];
  leaderChart(p, "chart-areas-files", "Leading areas by files", areas, Measure::kFiles);
  leaderChart(p, "chart-areas-bytes", "Leading areas by bytes", areas, Measure::kBytes);
  leaderChart(p, "chart-links-files", "Leading links by files", links, Measure::kFiles);
  leaderChart(p, "chart-links-bytes", "Leading links by bytes", links, Measure::kBytes);
  p.raw("</div>\n");
  // Has to come after the charts, as the caption in dayChart() says it does.
  daysTable(p, t);
  p.raw("</section>\n<section id=\"tables\"><h2>Tables</h2>\n");
  for (const FigureTable& table : t.tables) figureTable(p, table);
  p.raw("</section>\n</main>\n</body>\n</html>\n");
  // p.out is a member, not a local variable, so without std::move the whole page would be copied.
  return std::move(p.out);
}

bool writeHtmlPage(platform::Platform& platform, util::LogFile& log, std::string_view path,
                   std::string_view page) {
  const std::string name(path);
  log.logLine(std::string(msg::kWritingPage) + name);
  // The callback just supplies the bytes. It captures a view, so the caller's page text must stay
  // alive until replaceFile returns.
  return replaceFile(
      platform.fs, log, name,
      [page](platform::File& file) {
        std::size_t put = 0;
        return FillResult{true, file.write(page.data(), page.size(), &put)};
      },
      std::string(msg::kPageKeptHead) + name + msg::kPageKeptTail);
}

}  // namespace report
