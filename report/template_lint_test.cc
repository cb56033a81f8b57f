#include "report/template_lint.h"

#include <gtest/gtest.h>

#include <string>

#include "report/testing/report_fixture.h"

namespace report {
namespace {

TEST(TemplateLint, LinesThatLookLikeADirectiveAndAreNone) {
  struct Case {
    std::string line;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"#AREASIZE", ""},
      {"#areasize", ""},  // directives are read in any case
      {"#DOTSTYLE ,", ""},
      {"#kbsize 1024", ""},
      {"#", ""},
      {"# Daily statistics of the node", ""},
      {"#@TOTALFILES files", ""},
      {"#LINKS", ""},  // three letters off #LINKSIZE: a title
      {"Text @TOTALFILES", ""},
      {"%AREASIZ", ""},
      {"#AREASIZE ", "#AREASIZE with text after it is no section and stays a text line"},
      {"#linkfile by files", "#LINKFILE with text after it is no section and stays a text line"},
      {"#AREASIZ", "#AREASIZ is no directive and stays a text line; did you mean #AREASIZE"},
      {"#areasise", "#areasise is no directive and stays a text line; did you mean #AREASIZE"},
      {"#ORIGINLINKSIZE",
       "#ORIGINLINKSIZE is no directive and stays a text line; did you mean #ORIGINALLINKSIZE"},
      {"#DOTSTILE ,", "#DOTSTILE is no directive and stays a text line; did you mean #DOTSTYLE"},
      {"#USECHARS ab", "#USECHARS is no directive and stays a text line; did you mean #USECHAR"},
      {"#ESCAPE HTML", ""},
      {"#escape json", ""},
      {"#ESCAPE NONE", ""},
      {"#ESCAPE XML", "#ESCAPE takes HTML, JSON or NONE; this one stays a text line"},
      {"#ESCAPE", "#ESCAPE takes HTML, JSON or NONE; this one stays a text line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<std::string> warning = templateLineWarning(c.line);
    EXPECT_EQ(warning.value_or(""), c.warning);
  }
}

class TemplateLintRunTest : public testing::ReportFixture {};

// The names the lint knows are the engine's directives: a format directive
// writes no line, a section directive alone replaces its pattern line.
TEST_F(TemplateLintRunTest, TheNamesAreTheEnginesDirectives) {
  for (std::string_view name : formatDirectiveNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(render({std::string(name) + " 1"}), "");
  }
  for (std::string_view name : sectionDirectiveNames()) {
    SCOPED_TRACE(name);
    const std::string out = render({std::string(name), "pattern"});
    EXPECT_TRUE(out == "None areas\n" || out == "None links\n") << out;
  }
}

// One warning per line on standard error, naming the template and the line
// (pattern lines of a section counted too); the line is still written as a
// centred text line and the template counts as read.
TEST_F(TemplateLintRunTest, TheWarningNamesTheTemplateAndTheLine) {
  config.screenLength = 12;
  dir.write("t.tpl", "; comment\n#AREAFILE\n@AREA\n#AREASIZ\n#AREASIZE \n");
  std::string out;
  EXPECT_TRUE(runTemplate(run, dir.file("t.tpl"), [&](std::string_view line) { out.append(line) += '\n'; }));
  EXPECT_EQ(out, "None areas\n   AREASIZ   \n  AREASIZE   \n");
  EXPECT_EQ(console.errors(),
            " 21.12.02 12:00:00 " + dir.file("t.tpl") +
                ", line 4: #AREASIZ is no directive and stays a text line; did you mean #AREASIZE\n"
                " 21.12.02 12:00:00 " +
                dir.file("t.tpl") +
                ", line 5: #AREASIZE with text after it is no section and stays a text line\n");
}

}  // namespace
}  // namespace report
