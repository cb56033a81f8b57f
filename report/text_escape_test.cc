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
    std::string utf8, cp866, json;
    appendHtmlEscaped(utf8, c.in, true);
    appendHtmlEscaped(cp866, c.in, false);
    appendJsonEscaped(json, c.in);
    EXPECT_EQ(utf8, c.htmlUtf8);
    EXPECT_EQ(cp866, c.html866);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(escapedText(EscapeKind::kHtml, c.in), c.html866);
    EXPECT_EQ(escapedText(EscapeKind::kJson, c.in), c.json);
    EXPECT_EQ(escapedText(EscapeKind::kNone, c.in), c.in);
  }
}

TEST(TextEscapeTest, NoByteEscapesLongerThanTheBound) {
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    for (EscapeKind kind : {EscapeKind::kHtml, EscapeKind::kJson})
      EXPECT_LE(escapedText(kind, in).size(), kMaxEscapedByte) << b;
    std::string utf8;
    appendHtmlEscaped(utf8, in, true);
    EXPECT_LE(utf8.size(), kMaxEscapedByte) << b;
  }
}

}  // namespace
}  // namespace report
