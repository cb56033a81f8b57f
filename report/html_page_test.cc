/*
 * Checks the page as text, without a browser: that hostile names add no markup, that tables are
 * complete while charts stop at the leaders, and that a failed write leaves the old file. The
 * fixture supplies stats, period, the log and a directory; tests feed records through collect(),
 * build the tables with makePeriodTables() and search the string htmlPage() returns. The write
 * test wraps the file system to make one step at a time fail.
 */
#include "report/html_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/fatal_error.h"
#include "platform/testing/faulty_file_system.h"
#include "report/messages.h"
#include "report/testing/report_fixture.h"

namespace report {
namespace {

using testing::addr;
using testing::ticRecord;

// Steps on by one character after each match, so overlapping matches count as well.
std::size_t countOf(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Names and descriptions that try to leave their place in the page.
const std::string_view kHostile[] = {
    "<script>alert(1)</script>",
    "\"><img src=x onerror=alert(2)>",
    "</svg><script>alert(3)</script>",
    "]]><svg onload=alert(4)>",
    "'><a href='javascript:x'>",
    "ctl\x01\x1B[2J\x7F\x0D\x0A<b>",
    "&amp;<!--",
    "\x94\xA0\xA9\xAB</title>",
};

class HtmlPageTest : public testing::ReportFixture {
 protected:
  // Puts each hostile string into both places a ticket's text reaches, the area's name and its
  // description. Every record has its own node number and size, so no two fall together.
  PeriodTables hostileTables() {
    std::vector<tic::TicRecord> records;
    int16_t node = 1;
    for (std::string_view name : kHostile) {
      tic::TicRecord r =
          ticRecord(name, addr(2, 5020, node), addr(2, 5020, node), addr(2, 5020, 1), 100 * node);
      r.areaDesc = name;
      records.push_back(r);
      ++node;
    }
    collect(records);
    return makePeriodTables(stats, period, today);
  }
};

// The page's own markup is all there is: no name or description adds an
// element, an attribute, a script or a raw control byte, and the text is
// UTF-8 throughout.
TEST_F(HtmlPageTest, HostileTicketTextStaysText) {
  // The node text is hostile too: "i" is not among the page's own elements, so an unescaped <i>
  // would fail the check of tags.
  const std::string page = htmlPage(hostileTables(), "2:5020/1 <i>");
  // Every "<" starts one of the page's own elements, and every "=" inside
  // a tag follows one of its own attribute names.
  const std::set<std::string> ownTags = {
      "!DOCTYPE", "html", "head",  "meta", "title",      "style", "body",    "header",  "h1",
      "p",        "b",    "time",  "main", "section",    "h2",    "table",   "caption", "thead",
      "tr",       "th",   "tbody", "td",   "figure",     "svg",   "defs",    "pattern", "rect",
      "path",     "text", "line",  "g",    "figcaption", "div",   "details", "summary"};
  // Names such as src, href, onerror and onload are missing on purpose; one that got through from
  // kHostile would be reported here.
  const std::set<std::string> ownAttributes = {"lang",         "charset",  "http-equiv", "content",
                                               "name",         "id",       "scope",      "data-key",
                                               "class",        "datetime", "xmlns",      "width",
                                               "height",       "viewBox",  "role",       "aria-labelledby",
                                               "patternUnits", "fill",     "d",          "stroke",
                                               "stroke-width", "x",        "y",          "x1",
                                               "x2",           "y1",       "y2",         "text-anchor"};
  std::set<std::string> tags, attributes;
  for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const std::size_t end = page.find('>', at);
    ASSERT_NE(end, std::string::npos);
    std::string tag = page.substr(at + 1, end - at - 1);
    // End tags are skipped, so a stray </title> or </svg> is not noticed by this loop; the
    // searches for escaped text below cover </title>.
    if (!tag.empty() && tag[0] == '/') continue;
    // The name ends at a space or a slash, so "rect width=..." is entered as "rect".
    tags.insert(tag.substr(0, tag.find_first_of(" /")));
    for (std::size_t eq = tag.find('='); eq != std::string::npos; eq = tag.find('=', eq + 1)) {
      // The = of content= itself already lies past the position found, so the loop ends there.
      // Attributes before it, http-equiv and name, are collected by then.
      if (tag.compare(0, 5, "meta ") == 0 && tag.find("content=") < eq) break;  // the policy's text
      const std::size_t nameStart = tag.find_last_of(" ", eq) + 1;
      attributes.insert(tag.substr(nameStart, eq - nameStart));
      // The inner find gives the opening quote and the outer one the closing quote, so an = inside
      // a value is not taken for another attribute.
      eq = tag.find('"', tag.find('"', eq) + 1);  // past the quoted value
      // Without this break, npos + 1 would wrap to 0 and the search would start over at the front
      // of the tag, without end.
      if (eq == std::string::npos) break;
    }
  }
  for (const std::string& t : tags) EXPECT_TRUE(ownTags.contains(t)) << t;
  for (const std::string& a : attributes) EXPECT_TRUE(ownAttributes.contains(a)) << a;
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
  // Each control byte becomes one "?": two before "[2J" and three after it. <b> needs this
  // explicit check because b is one of the page's own elements and would pass the set above.
  EXPECT_NE(page.find("ctl??[2J???&lt;b&gt;"), std::string::npos);
  // Four bytes of code page 866 come out as eight bytes of UTF-8, which shows that names are
  // converted as well as escaped.
  EXPECT_NE(page.find("\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB&lt;/title&gt;"), std::string::npos);  // "Файл"
  for (unsigned char c : page) EXPECT_TRUE(c >= 0x20 || c == '\n') << static_cast<int>(c);
  // UTF-8: every byte past ASCII belongs to a whole sequence.
  for (std::size_t i = 0; i < page.size();) {
    const auto c = static_cast<unsigned char>(page[i]);
    // The lead byte tells the length of the sequence. A continuation byte in this place gives 0
    // and fails.
    const std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    ASSERT_NE(len, 0u) << i;
    // A sequence cut off at the end of the page fails too: page[page.size()] is a zero byte, which
    // is no continuation byte, and the assertion stops the test there.
    for (std::size_t k = 1; k < len; ++k) ASSERT_EQ(static_cast<unsigned char>(page[i + k]) & 0xC0, 0x80) << i;
    i += len;
  }
}

TEST_F(HtmlPageTest, TablesHoldEveryEntryAndTheChartsTheLeaders) {
  std::vector<tic::TicRecord> records;
  // Fifteen areas of 10 to 150 bytes, five more than a chart shows.
  for (int16_t i = 1; i <= 15; ++i)
    records.push_back(
        ticRecord("AREA." + std::to_string(i), addr(2, 5020, i), addr(2, 5020, i), addr(2, 5020, 1), i * 10));
  collect(records);
  const std::string page = htmlPage(makePeriodTables(stats, period, today), "");
  for (std::string_view id : {"table-areas", "table-links", "table-origins", "table-downlinks", "totals",
                              "table-days", "chart-days", "chart-areas-files", "chart-links-bytes"})
    EXPECT_NE(page.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
  EXPECT_EQ(countOf(page, "<tr><th scope=\"row\">AREA."), 15u);
  // The bar charts: ten leaders each, by bytes the largest first.
  const std::string areasBytes = page.substr(page.find("id=\"chart-areas-bytes\""));
  // "<rect x=" matches bars alone, since the rectangle inside the pattern begins with "<rect
  // width=".
  EXPECT_EQ(countOf(areasBytes.substr(0, areasBytes.find("</svg>")), "<rect x="), 10u);
  // The closing ">" and "<" pick the label; in the tooltip the name is followed by a colon.
  EXPECT_LT(areasBytes.find(">AREA.15<"), areasBytes.find(">AREA.14<"));
  // The ten leaders by bytes are AREA.15 down to AREA.6, so AREA.5 first turns up after this
  // chart, in the table.
  EXPECT_GT(areasBytes.find(">AREA.5<"), areasBytes.find("</svg>"));  // not among the leaders
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"col\" data-key=\"bytesShare\">"), std::string::npos);
}

TEST_F(HtmlPageTest, ThePageReplacesTheOldOneOnlyWhenWhole) {
  const std::string path = dir.file("page.html");
  dir.write("page.html", "old page");
  ASSERT_TRUE(writeHtmlPage(platform, log, path, "new page"));
  EXPECT_EQ(dir.read("page.html"), "new page");
  // The new page is prepared under this name beside the old one; after success no such file may
  // remain.
  EXPECT_FALSE(dir.exists(".page.html.fennick-new"));

  platform::testing::FaultyFileSystem faulty(fs);
  platform::Platform failing{faulty, clock, console};
  // Each of these steps comes before the new page is in place, so a failure in any of them must
  // leave the previous text and no temporary file.
  for (platform::testing::FsOp op : {platform::testing::FsOp::kWrite, platform::testing::FsOp::kSync,
                                     platform::testing::FsOp::kClose, platform::testing::FsOp::kRename}) {
    SCOPED_TRACE(static_cast<int>(op));
    faulty.failCall(op, 1, ENOSPC);
    EXPECT_FALSE(writeHtmlPage(failing, log, path, "half page"));
    EXPECT_EQ(dir.read("page.html"), "new page");
    EXPECT_FALSE(dir.exists(".page.html.fennick-new"));
    EXPECT_TRUE(logged(std::string(msg::kPageKeptHead) + path + msg::kPageKeptTail));
    // Resets this step before the next round, which is about another one.
    faulty.failCall(op, 0, 0);
  }
  // A page that cannot be made is said and answers false.
  EXPECT_FALSE(writeHtmlPage(platform, log, dir.file("no/such/page.html"), "x"));
  EXPECT_TRUE(logged(std::string(msg::kCannotCreate) + dir.file("no/such/page.html")));
}

}  // namespace
}  // namespace report
