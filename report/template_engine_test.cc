#include "report/template_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "platform/testing/watchdog.h"
#include "report/macro_line.h"
#include "report/macros.h"
#include "report/messages.h"
#include "report/testing/report_fixture.h"

namespace report {
namespace {

using testing::addr;
using testing::ticRecord;

std::string rep(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

const std::string F = "\xFE";  // full cell
const std::string X = "\xDB";  // overlap

// Builds a table entry without going through collect(). Only the incoming side is set, and
// stats.totals knows nothing of it, so a test that prints percentages must set the totals itself.
AreaStat area(std::string_view name, int64_t size, int64_t files) {
  AreaStat a;
  a.name = name;
  a.sizeIn = size;
  a.filesIn = files;
  return a;
}

class TemplateTest : public testing::ReportFixture {};

// One template and all the text it must write. Since each written line ends in LF, "" means that
// no line was written and "\n" that an empty one was.
struct LineCase {
  std::vector<std::string> lines;
  std::string out;
};

TEST_F(TemplateTest, TextLinesCommentsFieldsAndAlignment) {
  // The aligned cases rest on a line width of 20: "%abc" gets 17 spaces before its 3 characters.
  // In a centred field the spaces go in turn after and before the value, so "3" in a field of 4
  // has two after and one before. A width of 300 wraps to 300 - 256 = 44, hence 43 spaces and the
  // digit. Incoming size is 4 of 6, so a bar of width 6 has 4 full cells; in a field of 3 that bar
  // is already too long and stays whole.
  const std::vector<LineCase> cases = {
      {{";comment"}, ""},
      {{""}, "\n"},
      {{"plain"}, "plain\n"},
      {{"%abc"}, spaces(17) + "abc\n"},
      {{"#abc"}, spaces(9) + "abc" + spaces(9) + "\n"},  // odd shortfall: one past the width
      {{"#ab"}, spaces(9) + "ab" + spaces(9) + "\n"},
      {{"%#abc"}, spaces(16) + "#abc\n"},
      {{"%"}, spaces(20) + "\n"},
      {{"#AREASIZE "}, spaces(6) + "AREASIZE " + spaces(6) + "\n"},  // not alone: a text line
      {{" #AREASIZE"}, " #AREASIZE\n"},
      {{"a@spaceb@SPACEc"}, "a b c\n"},
      {{"x\\ny"}, "x\x0A\x0Dy\n"},
      {{"@AREA @LINK @NUMB @EXPLINK @PERC"}, "@AREA @LINK @NUMB @EXPLINK @PERC\n"},
      {{"[@TOTALFILES(5)]"}, "[    3]\n"},
      {{"[@TOTALFILES(5,L)]"}, "[3    ]\n"},
      {{"[@TOTALFILES(5,C)]"}, "[  3  ]\n"},
      {{"[@TOTALFILES(4,c)]"}, "[ 3  ]\n"},
      {{"[@TOTALFILES( 5 , l )]"}, "[3    ]\n"},
      {{"[@TOTALFILES(5 )]"}, "[3]\n"},  // not a number: width 0
      {{"[@TOTALFILES(0,L)]"}, "[3]\n"},
      {{"[@TOTALFILES(5,L]"}, "[3(5,L]\n"},                 // no ")": no field
      {{"[@TOTALFILES(300)]"}, "[" + spaces(43) + "3]\n"},  // width kept in one byte
      {{"@totalfiles/@TotalFiles"}, "3/3\n"},
      {{"@TOTALFILES(255,L)x"}, "3" + spaces(254) + "\n"},  // cut at 255
      {{"@BEGINDATE-@ENDDATE"}, "20.11.2002-21.12.2002\n"},
      {{"@ID"}, "Fennick {v4.5.Lnx.rc}\n"},
      {{"@VER"}, "Fennick {v4.5.Lnx.rc} - file echo statistics for FidoNet nodes\n"},
      {{"@TOTALSIZE @SIZETOTALIN @SIZETOTALOUT @FILETOTALIN @FILETOTALOUT"}, "6.00 4.00 2.00 2 1\n"},
      {{"|@INSGRAPH(6,L)|@REVINSGRAPH(6,R)|@OUTFGRAPH(3,L)|@INSGRAPH(6)|"},
       "|" + rep(4, F) + "  |  " + rep(4, F) + "|" + F + "  |  " + rep(4, F) + "|\n"},
      {{"|@INSGRAPH(6,L)|@INSGRAPH(3,L)|"}, "|" + rep(4, F) + "  |" + rep(4, F) + "|\n"},  // first width draws
      {{"|@INSGRAPH(6)|"}, "|      |\n"},  // no comma: no width, an empty bar in a field of 6
      {{"|@INSGRAPH|"}, "||\n"},           // no width: empty bar
  };
  // One fill serves all the cases, as they only read the totals: 3 files (2 in, 1 out) and a size
  // of 6.00 (4.00 in, 2.00 out).
  collect(testing::smallStore());
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.lines.front());
    EXPECT_EQ(render(c.lines), c.out);
  }
}

TEST_F(TemplateTest, FormatDirectivesChangeTheRunFormat) {
  // 1234567 * 1024 is 1264196608, which still fits a 32-bit int, so the product is exact before it
  // is stored. Divided by the starting unit of 1024 it prints as 1234567.00, with enough digits
  // for two group separators.
  stats.totals.totalSize = 1234567 * 1024;
  stats.totals.sizeIn = stats.totals.totalSize;
  stats.totals.totalFiles = 3;
  stats.totals.filesIn = 1;
  struct Case {
    std::vector<std::string> lines;
    std::string out;
  };
  // Each case starts from the format the case before left, so moving or dropping one changes the
  // expected texts below it. A unit of 0 prints the size undivided. "#ORDERSTYLE" alone takes the
  // first character of its own name, "#", as separator. Incoming files are 1 of 3, so a bar of
  // width 4 is 1.33 cells long: one full cell "A" and one part cell "B". With a unit of 2048 the
  // size is 1264196608 / 2048 = 617283.50.
  const Case cases[] = {
      {{"@TOTALSIZE"}, "1234567.00\n"},
      {{"#DOTSTYLE ,", "#orderstyle .", "@TOTALSIZE"}, "1.234.567,00\n"},
      {{"#ORDERSTYLE EMPTY", "@TOTALSIZE"}, "1234567,00\n"},  // dot style stays from the case before
      {{"#DOTSTYLE   ", "@TOTALSIZE"}, "1234567,00\n"},       // empty parameter keeps the character
      {{"#DOTSTYLE .", "#REALDOTS 0", "#KBSIZE 1", "@TOTALSIZE"}, "1264196608\n"},
      {{"#KBSIZE 0", "@TOTALSIZE"}, "1264196608\n"},  // never inf
      {{"#KBSIZE", "#REALDOTS 1", "@TOTALSIZE"}, "1264196608.0\n"},
      {{"#KBSIZE 1024", "#ORDERSTYLE", "@TOTALSIZE"}, "1#234#567.0\n"},  // alone: its own name
      {{"#ORDERSTYLE   ", "@TOTALSIZE"}, "1234567.0\n"},
      {{"#USECHAR EMPTY", "|@INSGRAPH(4,L)|"}, "|    |\n"},
      {{"#usechar abcde", "|@INSGRAPH(4,L)|@INFGRAPH(4,L)|"}, "|AAAA|AB  |\n"},
      {{"#USECHAR x", "|@INFGRAPH(4,L)|@OUTSGRAPH(4,L)|"}, "|X   |    |\n"},  // short: the rest are spaces
      {{"  #KBSIZE 2048", "#REALDOTS 2", "@TOTALSIZE"}, "617283.50\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back() + " after " + c.lines.front());
    EXPECT_EQ(render(c.lines), c.out);
  }
}

TEST_F(TemplateTest, PercentDecimalsFromTheDirective) {
  collect(testing::smallStore());
  struct Case {
    std::string directive;
    std::string out;
  };
  // The shares are 4/6 and 2/6. The second case follows one that set 3 decimals and prints none,
  // which shows that a parameter that is not a number sets 0 and does not keep the old value.
  const Case cases[] = {
      {"#PERCDOTS 3", "66.667%\n33.333%\n"},
      {"#PERCDOTS 3 ", "67%\n33%\n"},  // trailing space: not a number
      {"#PERCDOTS", "67%\n33%\n"},
      {"#percdots 1", "66.7%\n33.3%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    EXPECT_EQ(render({c.directive, "#AREASIZE", "@PERC"}), c.out);
  }
}

TEST_F(TemplateTest, SectionsOfAllFourTables) {
  collect(testing::smallStore());
  // All sections run in one template, so each sort starts from the order the one before left in
  // its table. Bars are measured against the entry at position 1 and percentages against the run's
  // total: SU.FILES, 2.00 beside 4.00, fills 3 of 6 cells but has 2/6 = 33.33%.
  std::string out = render({
      "#AREASIZE",
      "@NUMB|@AREA(9,L)|@SIZETOTAL(7)|@FILETOTAL|@GRAPH(6,L)|@PERC",
      "#AREAFILE",
      "@AREA @GRAPH(4,L)|@PERC",
      "#LINKSIZE",
      "@LINK @SIZEIN @SIZEOUT @FILEIN @FILEOUT @PERC",
      "#LINKFILE",
      "@NUMB @LINK",  // equal counts: the order of the section before stays
      "#ORIGINALLINKSIZE",
      "@LINK(10,R)|@SIZETOTAL",
      "#EXPLINKFILE",
      "@EXPLINK @EXPSIZE @EXPFILE @GRAPH(4,L)|",
      "Total @TOTALFILES",
  });
  // The three links have one file each, so under "#LINKFILE" they keep their order by size: 3.00,
  // 2.00, 1.00. "@NUMB" counts positions in the current section and starts again at 1 there.
  std::string want = "1|R50.STAT |   4.00|2|" + rep(6, F) +
                     "|66.67%\n"
                     "2|SU.FILES |   2.00|1|" +
                     rep(3, F) +
                     "   |33.33%\n"
                     "R50.STAT " +
                     rep(4, F) +
                     "|66.67%\n"
                     "SU.FILES " +
                     rep(2, F) +
                     "  |33.33%\n"
                     "2:5020/20 3.00 0.00 1 0 50.00%\n"
                     "2:5020/1 0.00 2.00 0 1 33.33%\n"
                     "2:5020/10 1.00 0.00 1 0 16.67%\n"
                     "1 2:5020/20\n"
                     "2 2:5020/1\n"
                     "3 2:5020/10\n"
                     " 2:5020/10|4.00\n"
                     "  2:5020/1|2.00\n"
                     "2:5020/1 4.00 2 " +
                     rep(4, F) +
                     "|\n"
                     "2:5020/30 2.00 1 " +
                     rep(2, F) +
                     "  |\n"
                     "Total 3\n";
  EXPECT_EQ(out, want);
}

TEST_F(TemplateTest, EmptyTablesPatternsAndPatternLinesAsTheyAre) {
  struct Case {
    // When false the tables stay empty, and the section writes its single "None" line whatever the
    // pattern is, even if the template has already ended.
    bool filled;
    std::vector<std::string> lines;
    std::string out;
  };
  // The line after a section directive is a pattern whatever it looks like: ";" does not make it a
  // comment, and "#AREASIZE" there is centred text, 6 + 8 + 6 = 20 characters, written for both
  // downlinks. Macros that belong to another table stay in the line as they are.
  const Case cases[] = {
      {false, {"#AREASIZE", "@AREA"}, "None areas\n"},
      {false, {"#AREAFILE", ""}, "None areas\n"},
      {false, {"#LINKFILE", "@LINK"}, "None links\n"},
      {false, {"#ORIGINALLINKSIZE", "@LINK"}, "None links\n"},
      {false, {"#EXPLINKSIZE"}, "None links\n"},
      {true, {"#AREASIZE", ""}, ""},        // empty area pattern: nothing
      {true, {"#LINKSIZE", ""}, "\n\n\n"},  // one empty line per link
      {true, {"#LINKSIZE"}, "\n\n\n"},      // the template ended: empty pattern
      {true, {"#LINKSIZE", ";@LINK"}, ";2:5020/20\n;2:5020/1\n;2:5020/10\n"},
      {true, {"#EXPLINKSIZE", "#AREASIZE"}, rep(2, spaces(6) + "AREASIZE" + spaces(6) + "\n")},  // text
      {true, {"#areasize", "@AREA @LINK @EXPSIZE"}, "R50.STAT @LINK @EXPSIZE\nSU.FILES @LINK @EXPSIZE\n"},
      {true, {"#AREASIZE", "%@AREA"}, spaces(12) + "R50.STAT\n" + spaces(12) + "SU.FILES\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front() + (c.filled ? " filled" : " empty"));
    // Fresh tables for each case, so that filled alone decides whether a section has entries.
    stats = PeriodStats();
    if (c.filled) collect(testing::smallStore());
    EXPECT_EQ(render(c.lines), c.out);
  }
}

TEST_F(TemplateTest, DownlinkWithoutAddressIsUnknown) {
  // The empty braces leave the downlink's address zero. The entry is still counted and numbered,
  // and only its printed name changes.
  collect({ticRecord("A", addr(2, 1, 1), addr(2, 1, 1), {}, 10)});
  EXPECT_EQ(render({"#EXPLINKSIZE", "@EXPLINK/@NUMB"}), "Unknown/1\n");
}

TEST_F(TemplateTest, DoubleBarsOfEntries) {
  // By size A, B, C; the file counts sorted on their own are 4, 2, 1.
  stats.areas = {area("A", 1000, 1), area("B", 800, 4), area("C", 100, 2)};
  stats.totals.totalSize = 1900;
  stats.totals.totalFiles = 7;
  // The first bar is the size, the second the file count. The EXT macros take the second from the
  // counts sorted on their own, the DBL macros from the entry itself: B's size gives 8 cells, its
  // EXT partner 2 of 4 gives 5, its own 4 of 4 gives 10. Where only the first bar reaches, the "1"
  // macros leave blanks; where only the second does, the "2" macros do; "S" shows both.
  // "@EXTGRAPH2" has no width here and draws nothing.
  std::string out = render({"#AREASIZE", "@AREA|@EXTGRAPHS(10,L)|@DBLGRAPH1(10,L)|@EXTGRAPH2|"});
  EXPECT_EQ(out, "A|" + rep(10, X) + "|" + rep(2, X) + spaces(8) +
                     "||\n"
                     "B|" +
                     rep(5, X) + rep(3, F) + "  |" + rep(8, X) + "**|" +
                     "|\n"
                     "C|" +
                     X + "*" + spaces(8) + "|" + X + "****" + spaces(5) + "||\n");
  // By files B, C, A: the first bar still measures against position 1 (B),
  // where A's 12.5 cells stop at the field's width; 1.25 cells get a half cell.
  out = render({"#AREAFILE", "@AREA|@EXTGRAPH1(10,L)|@GRAPH(10,L)|@DBLGRAPHS(10,L)|@EXTGRAPH2(10,L)|"});
  EXPECT_EQ(out, "B|" + rep(10, X) + "|" + rep(10, F) + "|" + rep(10, X) + "|" + rep(10, X) +
                     "|\n"
                     "C|" +
                     rep(2, X) + "***" + spaces(5) + "|" + rep(5, F) + spaces(5) + "|" + rep(2, X) + "***" +
                     spaces(5) + "|" + rep(2, X) + spaces(8) +
                     "|\n"
                     "A|" +
                     rep(2, X) + spaces(8) + "|" + rep(2, F) + spaces(8) + "|" + rep(2, X) + rep(8, F) + "|" +
                     rep(2, X) + rep(8, F) + "|\n");
}

TEST_F(TemplateTest, AreaNamesAreCutToTheirField) {
  stats.areas = {area("ABCDEFGHIJKL", 3, 1), area("ABCDEFGHIJ", 2, 1), area("ABCDEFGHI", 1, 1)};
  // A name needs one character less than the field to stay whole: at width 10 the 9 letters of the
  // last name fit, while the name of exactly 10 already loses its last letter to ">".
  EXPECT_EQ(render({"#AREASIZE", "[@AREA(10,L)]"}), "[ABCDEFGHI>]\n[ABCDEFGHI>]\n[ABCDEFGHI ]\n");
  EXPECT_EQ(render({"#AREASIZE", "[@AREA]"}), "[ABCDEFGHIJKL]\n[ABCDEFGHIJ]\n[ABCDEFGHI]\n");
  EXPECT_EQ(render({"#AREASIZE", "[@AREA(1,L)]"}), "[>]\n[>]\n[>]\n");
  // Every name is at least a negative width long: all of it but ">" is cut.
  EXPECT_EQ(render({"#AREASIZE", "[@AREA(-3,L)]"}), rep(3, "[>" + spaces(252) + "]\n"));
}

TEST_F(TemplateTest, ValuesHoldingMacroNames) {
  // The second name holds a macro and a backslash with "n". Once "@AREA" has put it into the line,
  // the replacement of "@PERC" turns the "\n" into LF CR and the name's own "@PERC" into 25.00%.
  stats.areas = {area("X@AREAY", 3, 1), area("@PERC\\n", 1, 1)};
  stats.totals.totalSize = 4;
  stats.totals.totalFiles = 2;
  // A value is not searched again for its own macro; later macros do see it.
  EXPECT_EQ(render({"#AREASIZE", "@AREA @AREA|@PERC"}),
            "X@AREAY X@AREAY|75.00%\n25.00%\n\r 25.00%\n\r|25.00%\n");
}

// "#ESCAPE": each value fitted to its field first and escaped after; "@" and
// "\" escaped too, so later macros and the specials leave escaped values
// alone; any other word leaves the line a text line.
TEST_F(TemplateTest, EscapedValuesFitFirstAndStayInert) {
  stats.areas = {area("<b>\"x'&", 3, 1), area("X@PERC\\n", 1, 1), area("\x94\xA0\xA9\xAB\x07", 1, 1)};
  stats.totals.totalSize = 5;
  stats.totals.totalFiles = 3;
  // Unescaped, a value's "@PERC" and "\n" are replaced by the next macros.
  const std::string kPlain = "<b>\"x'&\nX20.00%\x0A\x0D\n\x94\xA0\xA9\xAB\x07\n";
  const std::vector<LineCase> cases = {
      {{"#ESCAPE HTML", "#AREASIZE", "<td>@AREA(9,L)|@PERC</td>"},
       "<td>&lt;b&gt;&quot;x&#39;&amp;  |60.00%</td>\n<td>X&#64;PERC&#92;n |20.00%</td>\n"
       "<td>\x94\xA0\xA9\xAB?    |20.00%</td>\n"},
      {{"#escape json", "#AREASIZE", "\"@AREA(9,R)\""},
       "\"  <b>\\\"x'&\"\n\" X\\u0040PERC\\u005cn\"\n\"    \\u0424\\u0430\\u0439\\u043b?\"\n"},
      // NONE, and another word: a text line, centred for its "#".
      {{"#ESCAPE HTML", "#ESCAPE NONE", "#AREASIZE", "@AREA"}, kPlain},
      {{"#ESCAPE XML", "#AREASIZE", "@AREA"}, spaces(5) + "ESCAPE XML" + spaces(5) + "\n" + kPlain},
      // Total macros are values too, in text lines as well.
      {{"#ESCAPE HTML", "@ID <"}, "Fennick {v4.5.Lnx.rc} <\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    EXPECT_EQ(render(c.lines), c.out);
  }
  // Each template starts without escaping.
  render({"#ESCAPE HTML"});
  EXPECT_EQ(render({"#AREASIZE", "@AREA"}), kPlain);
}

TEST_F(TemplateTest, TheLineCutSplitsNoEntityOrEscape) {
  stats.areas = {area("<<<<", 1, 1)};
  const std::string head(249, 'h');
  // 249 + "&lt;" = 253: the next entity would end past 255 and goes whole.
  EXPECT_EQ(render({"#ESCAPE HTML", "#AREASIZE", head + "@AREA"}), head + "&lt;\n");
  stats.areas = {area("\x94\x94", 1, 1)};
  // 249 + "\u0424" = 255 fits; the second escape is left out.
  EXPECT_EQ(render({"#ESCAPE JSON", "#AREASIZE", head + "@AREA"}), head + "\\u0424\n");
  EXPECT_EQ(render({"#ESCAPE JSON", "#AREASIZE", head + "x@AREA"}), head + "x\n");
  // Without escaping the cut is where 255 falls.
  stats.areas = {area("12345678", 1, 1)};
  EXPECT_EQ(render({"#AREASIZE", head + "@AREA"}), head + "123456\n");
}

TEST_F(TemplateTest, NegativeSizesAndZeroTotalsPrintNumbers) {
  // A damaged store: sizes that cancel out, and kbSize 0.
  stats.areas = {area("UP", 500, 1), area("DOWN", -500, 1)};
  stats.totals.totalSize = 0;
  stats.totals.totalFiles = 2;
  // A total of 0 gives 0.00% and no division. DOWN's negative size draws no bar, so its double bar
  // shows only the file count, 1 of 1, as five "*".
  EXPECT_EQ(render({"#KBSIZE 0", "#AREASIZE", "@AREA @SIZETOTAL @PERC [@GRAPH(5,L)] [@DBLGRAPHS(5,L)]"}),
            "UP 500.00 0.00% [" + rep(5, F) + "] [" + rep(5, X) +
                "]\n"
                "DOWN -500.00 0.00% [     ] [" +
                rep(5, "*") + "]\n");
  // The indexes count on the render above having left UP in front of DOWN, as 500 sorts before
  // -500. The new sizes keep that order, and -100 and -300 of -400 give 25% and 75%.
  stats.areas[0].sizeIn = -100;
  stats.areas[1].sizeIn = -300;
  stats.totals.totalSize = -400;
  // -300 against the entry at position 1 (-100) is three widths: the bar fills its field.
  EXPECT_EQ(render({"#KBSIZE 1", "#REALDOTS 0", "#AREASIZE", "@AREA @SIZETOTAL @PERC [@GRAPH(5,L)]"}),
            "UP -100 25.00% [" + rep(5, F) + "]\nDOWN -300 75.00% [" + rep(5, F) + "]\n");
}

TEST_F(TemplateTest, HostileLinesStayWithin255) {
  collect(testing::smallStore());
  const std::vector<std::string> hostile = {
      rep(300, "@TOTALFILES(255,C)"),
      rep(60, "@PERC(255,R)"),
      rep(200, "\\n"),
      rep(40, "@AREA(255,L)@GRAPH(255,L)@EXTGRAPHS(255,L)"),
      "@GRAPH(" + rep(250, "9") + ",L)",
      "@GRAPH(((((((((((((,L",
      "%#" + rep(253, "x"),
      "#" + rep(254, "x"),
  };
  // Wider than a line can be, so lines starting with "%" or "#" are padded up to the 255 limit and
  // not to the screen width.
  config.screenLength = 300;
  for (const char* section : {"#AREASIZE", "#LINKSIZE", "#EXPLINKFILE", "x"}) {
    for (const std::string& line : hostile) {
      SCOPED_TRACE(std::string(section) + " " + line.substr(0, 30));
      // The hostile line is given twice: after a section directive the first copy is the pattern
      // and the second an ordinary text line. After "x" both are text lines.
      std::string out = render({section, line, line});
      std::size_t start = 0;
      while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // This has to stop the test: with end at npos, end + 1 wraps to 0 and the scan would start
        // over without end.
        ASSERT_NE(end, std::string::npos);
        // A "\n" inside a line writes LF CR: the written line is all up to
        // the LF that ends it, counted from the last CR-less start.
        EXPECT_LE(end - start, 255u);
        start = end + 1;
        // A CR right after an LF is the second half of a "\n" special and does not count towards
        // the piece that follows.
        if (start < out.size() && out[start] == '\r') ++start;
      }
    }
  }
}

TEST_F(TemplateTest, ATemplateThatIsADeviceOrAFifoDoesNotOpen) {
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so an engine
  // that took either as a template would hang and not fail. The watchdog is there for that case.
  ASSERT_EQ(mkfifo(dir.file("daily.tpl").c_str(), 0600), 0);
  platform::testing::Watchdog dog(10, "a template that is a device or a FIFO");
  for (const std::string& path : {std::string("/dev/zero"), dir.file("daily.tpl")}) {
    SCOPED_TRACE(path);
    std::string out;
    EXPECT_FALSE(runTemplate(run, path, [&](std::string_view line) { out += line; }));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(logged(std::string(msg::kCannotReadTemplate) + path));
  }
}

TEST_F(TemplateTest, FieldAndWidthHelpers) {
  struct FitCase {
    std::string value, field, out;
  };
  const FitCase fits[] = {
      {"ab", "5", "   ab"},
      {"ab", "5,L", "ab   "},
      {"ab", "5,C", " ab  "},
      {"ab", "6,c", "  ab  "},
      {"ab", "5,X", "   ab"},
      {"ab", "5,", "   ab"},
      {"abcdef", "3,L", "abcdef"},
      {"ab", "-1", std::string(253, ' ') + "ab"},
      {"ab", "", "ab"},
  };
  for (const FitCase& c : fits) {
    SCOPED_TRACE(c.field);
    const FieldFit fit = fitField(readField(c.field), c.value.size());
    EXPECT_EQ(std::string(fit.before, ' ') + c.value + std::string(fit.after, ' '), c.out);
  }
  struct WidthCase {
    std::string line;
    int width;
  };
  const WidthCase widths[] = {
      {"@GRAPH(20,L)", 20}, {"@GRAPH(20)", 0},    {"@graph( 7,x)", 7},
      {"@GRAPH 9,", 9},     {"@GRAPH9,", 9},      {"x @GRAPH(20) @PERC(6,L)", 0},
      {"no macro", 0},      {"@GRAPH(-3,L)", -3},
  };
  for (const WidthCase& c : widths) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(macroWidth(c.line, "@GRAPH"), c.width);
  }
  EXPECT_EQ(alignLine("abc", 8, AlignMode::kCenter).str(), "   abc   ");
  EXPECT_EQ(alignLine("abcd", 8, AlignMode::kCenter).str(), "  abcd  ");
  EXPECT_EQ(alignLine("abc", 2, AlignMode::kRight).str(), "abc");
  EXPECT_EQ(alignLine("abc", 5, AlignMode::kLeft).str(), "abc  ");
  EXPECT_EQ(alignLine("abc", -4, AlignMode::kRight).str(), "abc");
  EXPECT_EQ(alignLine("abc", 1000, AlignMode::kRight).size(), 255u);
}

// Section lines put together from the pattern's plan give the bytes of
// macro-by-macro replacement: random tables with ties and awkward tags
// ("@", "\", lower case, long), random formats (bar characters "@" and
// "\", separators ","), and random patterns of every macro with fields,
// stray "@", specials, open "(" and lines that pass 255 characters.
TEST_F(TemplateTest, PlannedLinesEqualMacroByMacroReplacement) {
  const std::vector<std::string> macros = {
      "@NUMB",      "@AREA",      "@LINK",      "@EXPLINK",     "@SIZEIN",       "@SIZEOUT",   "@SIZETOTAL",
      "@FILEIN",    "@FILEOUT",   "@FILETOTAL", "@EXPSIZE",     "@EXPFILE",      "@EXTGRAPH1", "@EXTGRAPH2",
      "@EXTGRAPHS", "@DBLGRAPH1", "@DBLGRAPH2", "@DBLGRAPHS",   "@GRAPH",        "@PERC",      "@TOTALFILES",
      "@INSGRAPH",  "@area",      "@Graph",     "@GRAPH@NUMB,", "@AREA(@FILEIN,"};
  const std::vector<std::string> fields = {"",      "",    "(5)",   "(12,L)", "(20,C)",
                                           "(7,R)", "(0)", "(3,l)", "(30,L)"};
  const std::vector<std::string> texts = {" ",   "  ",     "|", "x", ",",  "@", "@@", "\\",
                                          "\\n", "@Space", "(", ")", "9,", "%", "#",  std::string(60, '-')};
  const std::vector<std::string> sections = {"#AREASIZE",    "#AREAFILE",         "#LINKSIZE",
                                             "#LINKFILE",    "#ORIGINALLINKSIZE", "#ORIGINALLINKFILE",
                                             "#EXPLINKSIZE", "#EXPLINKFILE"};
  const std::vector<std::string> formats = {
      "#USECHAR @\\=-+", "#USECHAR ##=-+", "#ORDERSTYLE ,", "#ORDERSTYLE EMPTY", "#DOTSTYLE @",
      "#DOTSTYLE .",     "#KBSIZE 1024",   "#KBSIZE 0",     "#REALDOTS 2",       "#PERCDOTS 1",
      "#ORDERSTYLE @",   "#ORDERSTYLE \\", "#DOTSTYLE \\",  "#USECHAR ==\\",     "#REALDOTS 0"};
  const std::vector<std::string> tags = {"R50.STAT", "r50.stat",           "A@B",      "AREA\\N", "n",
                                         "@SIZEIN",  std::string(44, 'T'), "SU.FILES", "X",       "\x80\xA0"};
  std::mt19937 rng(4);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 150; ++round) {
    std::vector<tic::TicRecord> records;
    for (std::size_t i = 0, n = 1 + pick(60); i < n; ++i)
      records.push_back(
          ticRecord(tags[pick(tags.size())], addr(2, 5020, static_cast<int16_t>(pick(6))),
                    addr(2, static_cast<int16_t>(pick(4)), 1),
                    pick(8) == 0 ? addr(0, 0, 0) : addr(2, 5020, static_cast<int16_t>(pick(5))),
                    static_cast<int32_t>(pick(5) == 0 ? 2000000000 - pick(100000) : pick(4) * 1500)));
    stats = PeriodStats{};
    collect(records);
    std::vector<std::string> lines;
    for (std::size_t i = 0, n = pick(4); i < n; ++i) lines.push_back(formats[pick(formats.size())]);
    for (std::size_t s = 0; s < 4; ++s) {
      lines.push_back(sections[pick(sections.size())]);
      std::string pattern = pick(6) == 0 ? "%" : "";
      bool macrosOnly = round % 3 == 0;  // mostly lines the plan takes, some past 255 characters
      // Now and then a macro runs into the next one's name without its "@",
      // which a value ending in "@" completes.
      auto after = [&] { return pick(4) == 0 ? std::string(macros[pick(macros.size())].substr(1)) : " "; };
      for (std::size_t i = 0, n = 1 + pick(round % 10 == 0 ? 40 : 14); i < n; ++i)
        pattern += !macrosOnly && pick(3) == 0
                       ? texts[pick(texts.size())]
                       : macros[pick(macros.size())] + fields[pick(fields.size())] + after();
      lines.push_back(pattern);
    }
    const PeriodStats start = stats;
    const ReportFormat startFormat = format;
    std::string planned = render(lines, LineRendering::kPlanned);
    stats = start;
    format = startFormat;
    std::string plain = render(lines, LineRendering::kMacroByMacro);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    ASSERT_EQ(planned, plain) << all;
  }
}

}  // namespace
}  // namespace report
