/*
 * Checks the escapers against tables of code page 866 input, then the cut positions, then the
 * length bound over all 256 byte values. The last check supports the one before it, since
 * escapeSafeCut looks back no further than kMaxEscapedByte.
 */
#include "report/text_escape.h"

#include <gtest/gtest.h>

namespace report {
namespace {

TEST(TextEscapeTest, EachKindEscapesWhatItsPlaceNeeds) {
  struct Case {
    std::string_view in;
    std::string_view htmlUtf8;
    std::string_view html866;
    std::string_view json;
  };
  // "Файл" in code page 866.
  const Case cases[] = {
      {"R50.STAT", "R50.STAT", "R50.STAT", "R50.STAT"},
      {"<script>", "&lt;script&gt;", "&lt;script&gt;", "<script>"},
      {"\"><img onerror='x'>", "&quot;&gt;&lt;img onerror=&#39;x&#39;&gt;",
       "&quot;&gt;&lt;img onerror=&#39;x&#39;&gt;", "\\\"><img onerror='x'>"},
      {"a&b ]]> </svg>", "a&amp;b ]]&gt; &lt;/svg&gt;", "a&amp;b ]]&gt; &lt;/svg&gt;", "a&b ]]> </svg>"},
      {"c:\\x", "c:\\x", "c:\\x", "c:\\\\x"},
      {"\x01\x1B\x7F\t\n", "?????", "?????", "?????"},
      {"\x94\xA0\xA9\xAB", "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB", "\x94\xA0\xA9\xAB",
       "\\u0424\\u0430\\u0439\\u043b"},
      {"\xB2\xFF", "\xE2\x96\x93\xC2\xA0", "\xB2\xFF", "\\u2593\\u00a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    // Declared inside the loop because the functions append: text left from an earlier case would
    // fail the comparison.
    std::string utf8, cp866, json;
    appendHtmlEscaped(utf8, c.in, true);
    appendHtmlEscaped(cp866, c.in, false);
    appendJsonEscaped(json, c.in);
    EXPECT_EQ(utf8, c.htmlUtf8);
    EXPECT_EQ(cp866, c.html866);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(templateEscaped(EscapeKind::kNone, c.in), c.in);
  }
}

// In templates "@" and "\\" are escaped too, so that no later replacement
// of the line can read them.
TEST(TextEscapeTest, TemplateValuesHideMacroMarks) {
  // The input holds a real backslash followed by the letter n, not a line feed, so the n comes
  // through unchanged.
  EXPECT_EQ(templateEscaped(EscapeKind::kHtml, "@AREA\\n<"), "&#64;AREA&#92;n&lt;");
  EXPECT_EQ(templateEscaped(EscapeKind::kJson, "@AREA\\n\""), "\\u0040AREA\\u005cn\\\"");
}

TEST(TextEscapeTest, SafeCutsFallBeforeASplitEscape) {
  struct Case {
    EscapeKind kind;
    std::string_view line;
    std::size_t limit, cut;
  };
  // In "ab&lt;cd" the entity fills positions 2 to 5. Limit 4 falls inside and gives 2; limit 6
  // falls just past the semicolon and stays. A limit beyond the end of the line, as in the last
  // case, comes back as given and is not shortened to the line's length.
  const Case cases[] = {
      {EscapeKind::kHtml, "ab&lt;cd", 4, 2},   {EscapeKind::kHtml, "ab&lt;cd", 6, 6},
      {EscapeKind::kHtml, "ab&lt;cd", 7, 7},   {EscapeKind::kHtml, "ab&quot;", 3, 2},
      {EscapeKind::kJson, "ab\\u0424c", 7, 2}, {EscapeKind::kJson, "ab\\u0424c", 8, 8},
      {EscapeKind::kJson, "ab\\\"c", 3, 2},    {EscapeKind::kJson, "ab\\\"c", 4, 4},
      {EscapeKind::kNone, "ab&lt;cd", 4, 4},   {EscapeKind::kHtml, "ab", 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(c.limit));
    EXPECT_EQ(escapeSafeCut(c.kind, c.line, c.limit), c.cut);
  }
}

TEST(TextEscapeTest, NoByteEscapesLongerThanTheBound) {
  // The counter is an int because an eight-bit one would wrap before reaching 256 and the loop
  // would not end.
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    for (EscapeKind kind : {EscapeKind::kHtml, EscapeKind::kJson})
      EXPECT_LE(templateEscaped(kind, in).size(), kMaxEscapedByte) << b;
    std::string utf8;
    // Measured separately because templateEscaped leaves high bytes as single code page 866 bytes,
    // while the UTF-8 form of one takes several, as 0xB2 takes three.
    appendHtmlEscaped(utf8, in, true);
    EXPECT_LE(utf8.size(), kMaxEscapedByte) << b;
  }
}

}  // namespace
}  // namespace report
