/*
 * Checks MacroLine against a second, much simpler implementation that searches the whole text
 * again for every replacement. naiveReplace and plainFind produce the expected line, sharing
 * readField, fitField and upperChar866 with the class, which is why field fitting has fixed
 * numbers of its own. A long random run feeds both sides the same lines, names and values and
 * compares the text after each step. The short tests cover inserted text and starting over with
 * another line.
 */
#include "report/macro_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/text_util.h"

namespace report {
namespace {

constexpr std::size_t kMax = 255;

void cutTo255(std::string& s) {
  if (s.size() > kMax) s.resize(kMax);
}

// Plain search: the first place at or after from where name (upper case)
// stands, letters compared after upper-casing the line's.
std::size_t plainFind(const std::string& s, const std::string& name, std::size_t from) {
  for (std::size_t at = from; at + name.size() <= s.size(); ++at) {
    bool same = true;
    // Folding follows code page 866, so byte A0 in the line matches 80 in a name: "@", A0, "b" is
    // an occurrence of "@", 80, "B".
    for (std::size_t i = 0; i < name.size() && same; ++i) same = util::upperChar866(s[at + i]) == name[i];
    if (same) return at;
  }
  return std::string::npos;
}

// The replacement rules, applied by searching the whole text every time.
std::string naiveReplace(std::string s, const std::string& name, const std::string& valueBase) {
  // MacroLine hands valueFor the line from before its specials were replaced, so that text is kept
  // here and the last digit of its length goes into the value. Handing over the wrong line would
  // change the digit: "@SPACE@AB" has 9 characters, but 4 once the special is a space.
  const std::string lineBefore = s;
  for (std::size_t at = plainFind(s, "@SPACE", 0); at != std::string::npos; at = plainFind(s, "@SPACE", at + 1))
    s.replace(at, 6, " ");
  for (std::size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 2))
    s.replace(at, 2, "\n\r");
  cutTo255(s);
  // The name is looked for after the specials are gone, so "@SPACE" as a name finds nothing and no
  // value is made for it.
  std::size_t at = plainFind(s, name, 0);
  if (at == std::string::npos) return s;
  const std::string value = valueBase + std::to_string(lineBefore.size() % 10);
  while (at != std::string::npos) {
    std::size_t end = at + name.size();
    std::string fieldText;
    bool field = false;
    if (end < s.size() && s[end] == '(') {
      std::size_t close = s.find(')', end);
      if (close != std::string::npos) {
        fieldText = s.substr(end + 1, close - end - 1);
        end = close + 1;
        field = true;
      }
    }
    FieldFit fit = field ? fitField(readField(fieldText), value.size()) : FieldFit{};
    std::string inserted = std::string(fit.before, ' ') + value + std::string(fit.after, ' ');
    s.replace(at, end - at, inserted);
    cutTo255(s);
    // The search goes on behind the inserted text; the cut may have left the line shorter than
    // that point, hence the minimum.
    at = plainFind(s, name, std::min(at + inserted.size(), s.size()));
  }
  return s;
}

TEST(MacroLineTest, FieldFits) {
  struct Case {
    std::size_t length;
    std::string field;
    std::size_t before, after;
  };
  // Length 1 centred in 5 leaves 4 spaces, split 2 and 2; length 2 leaves 3, split 1 and 2. For
  // "261" the low byte is 261 - 256 = 5, so one character gets 4 spaces.
  const std::vector<Case> cases = {
      {1, "5", 4, 0},       {1, "5,L", 0, 4}, {1, "5,C", 2, 2}, {2, "5,c", 1, 2},
      {1, " 5 , l ", 0, 4}, {5, "5", 0, 0},   {9, "5,L", 0, 0}, {1, "", 0, 0},
      {1, "x", 0, 0},       {1, "261", 4, 0},  // the width is kept in one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    FieldFit fit = fitField(readField(c.field), c.length);
    EXPECT_EQ(fit.before, c.before);
    EXPECT_EQ(fit.after, c.after);
  }
}

// A value is not searched again for the name it replaced.
TEST(MacroLineTest, InsertedValuesAreNotReplacedAgain) {
  MacroLine line("a @X(3) b @x c");
  // The value has two characters, so the field of 3 adds one space before it; the lower-case "@x"
  // matches too and, without a field, gets none.
  line.replace("@X", [](std::string_view) { return Str255("@X"); });
  EXPECT_EQ(line.view(), "a  @X b @X c");
}

TEST(MacroLineTest, CacheNeverDisagreesWithPlainReplacement) {
  const std::vector<std::string> pieces = {"@",
                                           "a",
                                           "B",
                                           "(",
                                           ")",
                                           ",",
                                           "7",
                                           "L",
                                           "c",
                                           " ",
                                           "\\",
                                           "n",
                                           "@AB",
                                           "@ab",
                                           "@aBc",
                                           "@A",
                                           "@SPACE",
                                           "@sPaCe",
                                           "\\n",
                                           "(3,L)",
                                           "(12,C)",
                                           "(40)",
                                           "\xA0",
                                           "@\xA0X",
                                           "@\x80"
                                           "B",
                                           "xyz",
                                           "@ABCD(5)"};
  const std::vector<std::string> names = {"@AB",
                                          "@ABC",
                                          "@A",
                                          "@B",
                                          "@\x80"
                                          "B",
                                          "@ABCD",
                                          "@SPACE"};
  // Some values hold macro names or a special themselves: a "\n" inserted as text by one step is
  // turned into LF CR by the next.
  const std::vector<std::string> values = {
      "", "v", "@AB", "@ab@A", "\\n", "@SP", "ACE", "12345678901234567890", std::string(120, 'w')};
  // The fixed seed repeats the same lines on each run, and plain modulo keeps them the same across
  // standard libraries, whose distributions may differ.
  std::mt19937 rng(12345);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Every fifth round joins up to 120 pieces instead of 25, enough to reach the cut at 255
    // characters.
    std::size_t parts = 1 + pick(round % 5 == 0 ? 120 : 25);
    for (std::size_t i = 0; i < parts; ++i) text += pieces[pick(pieces.size())];
    std::string expected = text;
    cutTo255(expected);
    MacroLine line(text);
    MacroLine copy;
    // Several replacements run on one line, so later steps depend on the "@" positions that
    // earlier ones shifted, which a single replacement would not test.
    for (int step = 0; step < 6; ++step) {
      const std::string& name = names[pick(names.size())];
      const std::string& value = values[pick(values.size())];
      SCOPED_TRACE("line \"" + expected + "\" name " + name + " value " + value);
      expected = naiveReplace(expected, name, value);
      line.replace(name, [&](std::string_view at) { return Str255(value + std::to_string(at.size() % 10)); });
      // Ends the whole test at the first difference, as later steps would start from a line that
      // is already wrong.
      ASSERT_EQ(std::string(line.view()), expected);
      if (step % 2 == 1) {  // a copy carries on from what the line knows
        copy.assign(line);
        line.assign(copy);
      }
    }
  }
}

TEST(MacroLineTest, AssignCutsAndStartsOver) {
  MacroLine line(std::string(300, '@'));
  EXPECT_EQ(line.view().size(), kMax);
  line.assign("x @ab y");
  line.replace("@AB", [](std::string_view) { return Str255("1"); });
  EXPECT_EQ(line.view(), "x 1 y");
  line.assign("@Space\\n@space");
  line.replaceSpecials();
  EXPECT_EQ(line.view(), " \n\r ");
}

}  // namespace
}  // namespace report
