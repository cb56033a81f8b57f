/*
 * Checks the three area readers and loadAreaDef against small configurations written to the
 * fixture's directory and against sample files of the source tree. Most tests are tables: a row
 * holds a configuration text, the tag to look up and the definition expected, and lookup writes
 * the text to disk and runs one reader on it. Tests that need includes, special files or the list
 * of skipped lines call the reader themselves. The tests of loadAreaDef compare the settings and
 * the log text it leaves behind.
 */
#include "post/area_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/testing/watchdog.h"
#include "post/testing/post_fixture.h"

namespace post {
namespace {

using Reader = ReaderResult (*)(platform::FileSystem&, AreaDef&, std::string_view);

// A default argument is no part of a function's type, so readAreasH with its fourth parameter does
// not fit Reader. This wrapper does, at the price of the skipped list: tests that look at skipped
// includes call readAreasH directly.
ReaderResult readH(platform::FileSystem& fs, AreaDef& def, std::string_view path) {
  return readAreasH(fs, def, path);
}

// A real configuration from post/testdata.
std::string sample(const std::string& name) {
  // Without the variable the directory is cut out of __FILE__, up to and including its last slash,
  // so "post/area_config_test.cc" leads to "post/testdata/". A relative __FILE__ makes that depend
  // on the working directory. With no slash at all npos + 1 wraps to 0, and plain "testdata/" is
  // left.
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  const std::string here = __FILE__;
  const std::string dirPath = source != nullptr ? std::string(source) + "/post/testdata/"
                                                : here.substr(0, here.find_last_of('/') + 1) + "testdata/";
  platform::PosixFileSystem fs;
  std::unique_ptr<platform::File> file;
  std::string bytes;
  // A sample that does not open comes back as an empty text, not as a failure. expectRows
  // therefore refuses empty texts; otherwise a missing file would look like a tag that was not
  // found.
  if (fs.open(dirPath + name, {platform::OpenMode::kRead, false}, &file) != 0) return bytes;
  char buf[4096];
  // The loop ends on a read that gives no bytes or reports an error; after an error the bytes read
  // so far are returned.
  std::size_t got = 0;
  while (file->read(buf, sizeof buf, &got) == 0 && got > 0) bytes.append(buf, got);
  return bytes;
}

// One table row: the text and tag that go in, then the AreaDef fields and the result that must
// come out. text is a std::string because some texts are put together at run time; it must not be
// empty, see expectRows. The fields are filled by position, so their order here is the order in
// the tables.
struct DefRow {
  const char* what;
  std::string text;
  const char* tag;
  char kind;
  const char* path;
  const char* type;
  const char* address;
  const char* description;
  ReaderResult result;
};

// The file system, directory, settings and log used by the tests come from PostFixture. This class
// adds the way from a text to a definition and the comparison of a whole table.
class AreaConfigTest : public testing::PostFixture {
 protected:
  // Writes text as name and looks tag up in it with reader.
  AreaDef lookup(Reader reader, const std::string& text, std::string_view tag, ReaderResult* result = nullptr,
                 const char* name = "areas.cfg") {
    // The rows of a table share one file name, so each text takes the place of the one before. The
    // definition is new for each call with only the tag set; what the reader leaves alone
    // therefore shows AreaDef's defaults, such as kind N.
    put(name, text);
    AreaDef def;
    def.defTag = tag;
    ReaderResult r = reader(fs, def, dir.file(name));
    if (result != nullptr) *result = r;
    return def;
  }

  // N is deduced from the array, so a table can grow without a count to keep in step. Rows run in
  // order, and a failed comparison does not stop the later ones.
  template <std::size_t N>
  void expectRows(Reader reader, const DefRow (&rows)[N]) {
    for (const DefRow& row : rows) {
      SCOPED_TRACE(row.what);
      // ASSERT returns from this function, so the first empty text also ends the check of the rows
      // after it.
      ASSERT_FALSE(row.text.empty()) << "sample missing";
      ReaderResult result;
      AreaDef def = lookup(reader, row.text, row.tag, &result);
      EXPECT_EQ(def.defKind, row.kind);
      EXPECT_EQ(def.defPath.str(), row.path);
      EXPECT_EQ(def.defType.str(), row.type);
      EXPECT_EQ(def.defAddress.str(), row.address);
      EXPECT_EQ(def.defDescription.str(), row.description);
      // Compared as numbers, so that a failure shows the enum's value.
      EXPECT_EQ(static_cast<int>(result), static_cast<int>(row.result));
    }
  }
};

// The expected kind follows the EchoArea, NetmailArea and LocalArea lines passed on the way,
// matching or not. A tag that is not found thus still has kind E from the OTHER line, and a
// BadArea or DupeArea line shows the kind of the area line before it, or N when there was none.
TEST_F(AreaConfigTest, DialectHLines) {
  const DefRow rows[] = {
      {"the plain line", "EchoArea R50.STAT c:\\fido\\r50stat -b Squish -a 2:50/1.5\n", "R50.STAT", 'E',
       "c:\\fido\\r50stat", "S", "2:50/1.5", "", ReaderResult::kRead},
      {"defaults give the type", "ECHOAREADEFAULTS -b Jam\nEchoArea R50.STAT /fido/r50\n", "r50.stat", 'E',
       "/fido/r50", "J", "", "", ReaderResult::kRead},
      {"own type wins over defaults",
       "EchoAreaDefaults -b Jam -a 2:50/9\nEchoArea R50.STAT /fido/r50 -b Squish\n", "R50.STAT", 'E',
       "/fido/r50", "S", "2:50/9", "", ReaderResult::kRead},
      {"the later defaults line replaces the earlier",
       "EchoAreaDefaults -b Jam -d \"old\"\nEchoAreaDefaults -a 2:50/9\nEchoArea R50.STAT /r50\n", "R50.STAT",
       'E', "/r50", "", "2:50/9", "", ReaderResult::kRead},
      {"quoted description with a space", "EchoArea R50.STAT /r50 -d \"File echo stats\" -b Msg\n", "R50.STAT",
       'E', "/r50", "M", "", "File echo stats", ReaderResult::kRead},
      {"the first of two lines", "LocalArea R50.STAT /first -b Jam\nEchoArea R50.STAT /second -b Msg\n",
       "R50.STAT", 'L', "/first", "J", "", "", ReaderResult::kRead},
      {"kind in the case written", "echoArea R50.STAT /r50 -b msg\n", "R50.STAT", 'e', "/r50", "M", "", "",
       ReaderResult::kRead},
      {"kind of the last area line before a line of another key",
       "NetmailArea NETMAIL /net -b Msg\nBadArea BAD /bad -b Squish\n", "BAD", 'N', "/bad", "S", "", "",
       ReaderResult::kRead},
      {"skipped options with and without values",
       "EchoArea R50.STAT /r50 -g X -DupeCheck move -dupeHistory 11 -$m 100 -p 14 -lw 5 -lr 5 -tinySB -killsb "
       "-nopack -h -dosfile -manual -keepsb -keepUnread -killRead -mandatory -sbign -sbadd -debug -nolink -ccoff "
       "-nopause -b Jam -a 2:50/2 link\n",
       "R50.STAT", 'E', "/r50", "J", "2:50/2", "", ReaderResult::kRead},
      {"an unknown option ends the options", "EchoArea R50.STAT /r50 -b Squish -weird x -a 2:50/1\n",
       "R50.STAT", 'E', "/r50", "S", "", "", ReaderResult::kRead},
      {"a single last word is not examined", "EchoArea R50.STAT /r50 -tinysb\n", "R50.STAT", 'E', "/r50", "",
       "", "", ReaderResult::kRead},
      {"an unclosed quote runs to the end", "EchoArea R50.STAT /r50 -d \"Never closed -b Jam\n", "R50.STAT",
       'E', "/r50", "", "", "Never closed -b Jam", ReaderResult::kRead},
      {"an unknown base type", "EchoArea R50.STAT /r50 -b Hudson -a 2:50/1\n", "R50.STAT", 'E', "/r50", "",
       "2:50/1", "", ReaderResult::kBadValue},
      {"a bad type falls back to the defaults", "EchoAreaDefaults -b Jam\nEchoArea R50.STAT /r50 -b Hudson\n",
       "R50.STAT", 'E', "/r50", "J", "", "", ReaderResult::kBadValue},
      {"a tag that is a prefix of another",
       "EchoArea R50.STAT.OLD /old -b Msg\nEchoArea R50.STAT /new -b Jam\n", "R50.STAT", 'E', "/new", "J", "",
       "", ReaderResult::kRead},
      {"comments and indented lines",
       "# EchoArea R50.STAT /commented\n;x\n\\\\x\n   \n   EchoArea R50.STAT /indented -b Msg\n", "R50.STAT",
       'E', "/indented", "M", "", "", ReaderResult::kRead},
      {"tabs separate like spaces", "EchoArea\tR50.STAT\t\t/r50\t-b\tSquish -a\t2:50/1\n", "R50.STAT", 'E',
       "/r50", "S", "2:50/1", "", ReaderResult::kRead},
      {"CR LF and lone CR line ends", "LocalArea A /a\r\nEchoArea B /b -b Jam\rNetmailArea R50.STAT /c -b Msg",
       "R50.STAT", 'N', "/c", "M", "", "", ReaderResult::kRead},
      {"only area lines define an area",
       "CarbonCopy R50.STAT\nAnnAreaTag\tR50.STAT\nFileArea R50.STAT /files\nDupeArea R50.STAT /dupes -b Jam\n",
       "R50.STAT", 'N', "/dupes", "J", "", "", ReaderResult::kRead},
      {"continuation lines", "LocalArea R50.STAT /r50 \\\n    -b squish \\\n\t-a 2:50/1\n", "R50.STAT", 'L',
       "/r50", "S", "2:50/1", "", ReaderResult::kRead},
      {"a comment goes on in its continuation",
       "#EchoArea X /x \\\nEchoArea R50.STAT /wrong\nEchoArea R50.STAT /right -b Jam\n", "R50.STAT", 'E',
       "/right", "J", "", "", ReaderResult::kRead},
      {"a path ending in a backslash is no continuation",
       "EchoArea R50.STAT c:\\fido\\r50\\\nEchoArea OTHER /o -b Jam\n", "R50.STAT", 'E', "c:\\fido\\r50\\", "",
       "", "", ReaderResult::kRead},
      {"a continued last line", "EchoArea R50.STAT /r50 \\\n", "R50.STAT", 'E', "/r50", "", "", "",
       ReaderResult::kRead},
      {"a single word is no definition", "R50.STAT\nEchoArea\nEchoArea R50.STAT\n", "R50.STAT", 'E', "", "", "",
       "", ReaderResult::kRead},
      {"not found", "EchoArea OTHER /other -b Jam\n", "R50.STAT", 'E', "", "", "", "", ReaderResult::kRead},
  };
  // The option rows fix where the reading of a line stops: at an unknown option, so the -a after
  // -weird is not taken, and at the end of an unclosed quote, which swallows the -b Jam behind it.
  // An unknown base type does not stop it: after -b Hudson the address is still read, and a type
  // from the defaults stays, though the result is kBadValue.
  expectRows(readH, rows);
}

// "EchoArea LONG /long " is 20 characters, so with 9980 x the unwanted definition begins after
// exactly 10000. A reader that cut there and went on with the rest as a new line would answer
// /evil. The line of 10000 y checks that a line of just that length does not spoil the one after
// it.
TEST_F(AreaConfigTest, DialectHLongLinesAreCutNotSplit) {
  // The tail of a long line must not be read as a line of its own.
  std::string text = "EchoArea LONG /long " + std::string(9980, 'x') + " EchoArea R50.STAT /evil -b Msg\n" +
                     std::string(10000, 'y') + "\n" + "EchoArea R50.STAT /good -b Squish\n";
  ReaderResult result;
  AreaDef def = lookup(readH, text, "R50.STAT", &result);
  EXPECT_EQ(def.defPath.str(), "/good");
  EXPECT_EQ(def.defType.str(), "S");
  EXPECT_EQ(result, ReaderResult::kRead);
}

TEST_F(AreaConfigTest, DialectHFollowsIncludes) {
  put("areas/echo", "EchoAreaDefaults -b Jam\nEchoArea R50.STAT /inc/r50\n");
  put("areas/net", "NetmailArea NETMAIL /inc/net -b Msg\n");
  std::string text =
      "EchoArea BEFORE /before -b Msg\n"
      "include areas/echo\n"
      "include " +
      dir.file("areas/net") +
      "\n"
      "EchoArea AFTER /after\n"
      "EchoArea R50.STAT /outer -b Squish\n";
  struct Row {
    const char* tag;
    const char* path;
    const char* type;
    const char* file;  // where the definition stands
    int line;
  };
  const Row rows[] = {
      // the included file is searched where the include stands
      {"R50.STAT", "/inc/r50", "J", "areas/echo", 2},
      {"NETMAIL", "/inc/net", "M", "areas/net", 1},  // absolute include
      {"AFTER", "/after", "J", "main.cfg", 4},       // the defaults of the included file hold after it
      {"BEFORE", "/before", "M", "main.cfg", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    put("main.cfg", text);
    AreaDef def;
    def.defTag = row.tag;
    std::vector<SkippedInclude> skipped;
    EXPECT_EQ(readAreasH(fs, def, dir.file("main.cfg"), &skipped), ReaderResult::kRead);
    EXPECT_EQ(def.defPath.str(), row.path);
    EXPECT_EQ(def.defType.str(), row.type);
    EXPECT_EQ(def.defFile.str(), dir.file(row.file));
    EXPECT_EQ(def.defLine, row.line);
    EXPECT_TRUE(skipped.empty());
  }
}

// Where each dialect's definition stands: the first line of a continued H
// line, the S line, the last matching line of the T area list.
TEST_F(AreaConfigTest, TheDefinitionsFileAndLine) {
  struct Row {
    const char* what;
    Reader reader;
    std::string text;
    const char* file;
    int line;
  };
  put("list", "@LINE x\n/a R50 J\n; note\n/b R50 M\n/c OTHER M\n");
  const Row rows[] = {
      {"H continued", readH, "# c\n\nEchoArea OTHER /o\nEchoArea R50 /r \\\n  -b Jam\n", "areas.cfg", 4},
      {"S", readAreasS, "; c\nEchoArea OTHER /o\nEchoArea r50 /r -$\n", "areas.cfg", 3},
      {"T, last match", readAreasT, "AREAFILE " + dir.file("list") + "\n", "list", 4},
      {"not defined", readH, "EchoArea OTHER /o\n", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AreaDef def = lookup(row.reader, row.text, "R50");
    // With no definition the file name must be empty too, although a configuration was read.
    EXPECT_EQ(def.defFile.str(), row.line == 0 ? std::string() : dir.file(row.file));
    EXPECT_EQ(def.defLine, row.line);
  }
}

TEST_F(AreaConfigTest, DialectHIncludesThatCannotBeFollowed) {
  // A file that includes itself, one that is missing, and a chain deeper than the bound.
  put("self.cfg", "include self.cfg\ninclude self.cfg\nEchoArea R50.STAT /self -b Msg\n");
  AreaDef def;
  def.defTag = "R50.STAT";
  std::vector<SkippedInclude> skipped;
  EXPECT_EQ(readAreasH(fs, def, dir.file("self.cfg"), &skipped), ReaderResult::kRead);
  EXPECT_EQ(def.defPath.str(), "/self");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].why, SkippedInclude::Why::kLoop);
  EXPECT_EQ(skipped[1].why, SkippedInclude::Why::kLoop);

  put("a.cfg", "include b.cfg\ninclude missing.cfg\ninclude " + dir.path() + "\nEchoArea X /x\n");
  put("b.cfg", "include a.cfg\n");
  skipped.clear();
  // The reader starts from the definition it is given, so a used one would bring the path and type
  // of the lookup before into this one.
  def = AreaDef();
  def.defTag = "X";
  EXPECT_EQ(readAreasH(fs, def, dir.file("a.cfg"), &skipped), ReaderResult::kRead);
  EXPECT_EQ(def.defPath.str(), "/x");
  // The loop now runs over two files: b.cfg is read, and its include of a.cfg is the one refused.
  // That entry comes first because b.cfg is read where its include stands; the missing file and
  // the directory follow from a.cfg itself.
  ASSERT_EQ(skipped.size(), 3u);
  EXPECT_EQ(skipped[0].why, SkippedInclude::Why::kLoop);
  EXPECT_EQ(skipped[1].why, SkippedInclude::Why::kUnreadable);
  EXPECT_EQ(skipped[1].path.str(), dir.file("missing.cfg"));
  EXPECT_EQ(skipped[2].why, SkippedInclude::Why::kUnreadable);  // a directory

  // With a bound of 16 this writes deep0 to deep18, each including the next, and deep19 gets the
  // definition. Reaching it would take 19 nested includes, well past the bound. The chain is cut
  // at one place, hence a single entry below and no path for DEEP. A changed bound moves the chain
  // along with it.
  for (int i = 0; i <= kMaxIncludeDepth + 2; ++i)
    put("deep" + std::to_string(i), "include deep" + std::to_string(i + 1) + "\n");
  put("deep" + std::to_string(kMaxIncludeDepth + 3), "EchoArea DEEP /deep\n");
  skipped.clear();
  def = AreaDef();
  def.defTag = "DEEP";
  EXPECT_EQ(readAreasH(fs, def, dir.file("deep0"), &skipped), ReaderResult::kRead);
  EXPECT_TRUE(def.defPath.empty());
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].why, SkippedInclude::Why::kTooDeep);
}

// Lookups in configurations with the spacing and letter case of real use. The tag NetmailArea
// shows that a tag is compared with the second word of a line, even when it reads like a key word.
// For FGHITest the result matters most: were the commented-out line read, its bad type would turn
// kRead into kBadValue.
TEST_F(AreaConfigTest, DialectHSamples) {
  const DefRow rows[] = {
      {"several blanks between fields", sample("fidoconf-doc-config-2001"), "linux.ger", 'E',
       "/home/mtt/fido/msgb/linux/ger", "S", "2:2432/645", "", ReaderResult::kRead},
      {"two blanks before the type", sample("fidoconf-doc-config-2001"), "OWL.ALLFIX", 'E',
       "/home/mtt/fido/msgb/owl.allfix", "S", "2:2432/645", "", ReaderResult::kRead},
      {"lower-case key word", sample("fidoconf-doc-config-2001"), "linux.develop.ger", 'e',
       "/home/mtt/fido/msgb/linux/develop_g", "S", "2:2432/645", "", ReaderResult::kRead},
      {"local area", sample("fidoconf-doc-config-2001"), "carbonarea", 'L', "/home/mtt/fido/msgb/carbonArea",
       "S", "", "", ReaderResult::kRead},
      {"netmail named like its key word", sample("fidoconf-doc-config-2001"), "NetmailArea", 'N',
       "/home/mtt/fido/msgb/netmail", "M", "", "", ReaderResult::kRead},
      {"defaults without -b on the line", sample("mithgol-test-areas.cfg"), "Ru.FTN.Develop", 'E',
       "\\FIDO\\MAIL\\JAM\\FTNDevel", "J", "",
       "\xD0\xA1\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 \xD0\xB8 \xD0\xBF\xD0\xBE\xD0\xB4\xD0\xB4"
       "\xD0\xB5\xD1\x80\xD0\xB6\xD0\xBA\xD0\xB0 \xD1\x84\xD0\xB8\xD0\xB4\xD0\xBE\xD0\xBD\xD0\xB5\xD1\x82\xD0\xBE"
       "\xD0\xB2\xD1\x81\xD0\xBA\xD0\xBE\xD0\xB3\xD0\xBE \xD1\x81\xD0\xBE\xD1\x84\xD1\x82\xD0\xB0",
       ReaderResult::kRead},
      {"the commented-out line with a bad type is passed over", sample("mithgol-test-areas.cfg"), "FGHITest",
       'E', "", "", "", "", ReaderResult::kRead},
      {"padded lower-case columns", sample("dockerpack-peristentareas"), "personal.mail", 'l',
       "/var/spool/ftn/msgbase/personal.mail", "J", "", "", ReaderResult::kRead},
      {"a continued area line", sample("fidoconf-doc-config-2024"), "PERSONAL.MAIL", 'l',
       "/home/username/fido/msgbase/personal.mail", "S", "", "", ReaderResult::kRead},
  };
  expectRows(readH, rows);
}

TEST_F(AreaConfigTest, DialectHSampleWithIncludes) {
  // The packaged configuration as it is: its includes name files this
  // machine does not have, and each is skipped; its "carboncopy
  // PERSONAL.MAIL" line is no definition.
  put("config", sample("dockerpack-config"));
  AreaDef def;
  def.defTag = "PERSONAL.MAIL";
  std::vector<SkippedInclude> skipped;
  EXPECT_EQ(readAreasH(fs, def, dir.file("config"), &skipped), ReaderResult::kRead);
  EXPECT_TRUE(def.defPath.empty());
  // Entry 3, the fourth include, is the one made relative in the second half of this test.
  ASSERT_EQ(skipped.size(), 6u);
  EXPECT_EQ(skipped[3].path.str(), "/etc/husky/peristentareas");

  // The same include made relative, beside the file that holds the areas.
  std::string text = sample("dockerpack-config");
  std::string from = "include /etc/husky/peristentareas";
  // The include line must stand in the sample word for word. If find gave npos, replace would
  // throw std::out_of_range and end the test here.
  text.replace(text.find(from), from.size(), "include husky/peristentareas");
  put("config", text);
  put("husky/peristentareas", sample("dockerpack-peristentareas"));
  skipped.clear();
  def = AreaDef();
  def.defTag = "PERSONAL.MAIL";
  EXPECT_EQ(readAreasH(fs, def, dir.file("config"), &skipped), ReaderResult::kRead);
  EXPECT_EQ(def.defPath.str(), "/var/spool/ftn/msgbase/personal.mail");
  EXPECT_EQ(def.defType.str(), "J");
  EXPECT_EQ(def.defKind, 'l');
  // Of the six entries seen before, 0 to 2 stand ahead of the include that now opens, so these
  // three remain.
  EXPECT_EQ(skipped.size(), 3u);  // the includes after the definition are not reached
}

// In this dialect the type does not stay empty on a match: -$ as a word of its own gives S,
// anything else M, so -$m100 counts as M. The kind is the key word's first letter in upper case,
// where dialect H keeps the case written. A tag that is not found leaves the type empty.
TEST_F(AreaConfigTest, DialectSLines) {
  const DefRow rows[] = {
      {"Squish with an address", "EchoArea R50.STAT c:\\sq\\r50 -$ -p2:50/1\n", "R50.STAT", 'E', "c:\\sq\\r50",
       "S", "2:50/1", "", ReaderResult::kRead},
      {"*.MSG without -$", "EchoArea R50.STAT c:\\sq\\r50 -p2:50/1\n", "r50.stat", 'E', "c:\\sq\\r50", "M",
       "2:50/1", "", ReaderResult::kRead},
      {"capital -P, kind upper-cased", "netarea R50.STAT /net -P2:50/1.7 -$\n", "R50.STAT", 'N', "/net", "S",
       "2:50/1.7", "", ReaderResult::kRead},
      {"-$ must stand alone", "EchoArea R50.STAT /r50 -$m100 -$n\"desc\"\n", "R50.STAT", 'E', "/r50", "M", "",
       "", ReaderResult::kRead},
      {"the first of two lines", "LocalArea R50.STAT /a\nEchoArea R50.STAT /b -$\n", "R50.STAT", 'L', "/a", "M",
       "", "", ReaderResult::kRead},
      {"a comment line is passed over", "; EchoArea R50.STAT /commented -$\nEchoArea R50.STAT /real\n",
       "R50.STAT", 'E', "/real", "M", "", "", ReaderResult::kRead},
      {"tabs separate like spaces", "EchoArea\tR50.STAT\t/r50\t-$\t-p2:50/3\n", "R50.STAT", 'E', "/r50", "S",
       "2:50/3", "", ReaderResult::kRead},
      {"a tag that is a prefix of another", "EchoArea R50 /short -$\nEchoArea R50.STAT /long\n", "R50.STAT",
       'E', "/long", "M", "", "", ReaderResult::kRead},
      {"not found", "EchoArea OTHER /o\n", "R50.STAT", 'E', "", "", "", "", ReaderResult::kRead},
  };
  expectRows(readAreasS, rows);
}

TEST_F(AreaConfigTest, DialectSSample) {
  std::string text = sample("partoss-doc-squish.cfg");
  // All rows share this one text, so a missing sample is reported once, before the table is built.
  ASSERT_FALSE(text.empty());
  const DefRow rows[] = {
      {"netmail", text, "NETMAIL", 'N', "d:\\tc\\netmail\\", "M", "2:5030/177", "", ReaderResult::kRead},
      {"glued flags and an AKA with a point", text, "31.TEST", 'E', "d:\\tc\\echo\\starinfo", "S",
       "2:5030/177.10", "", ReaderResult::kRead},
      {"key word in mixed case", text, "spb.exchange", 'E', "d:\\tc\\echo\\spbexch", "S", "2:5030/177", "",
       ReaderResult::kRead},
      {"tag with an ampersand", text, "SPB.OS2.Q&A", 'E', "d:\\tc\\echo\\auto0003", "S", "2:5030/177", "",
       ReaderResult::kRead},
  };
  expectRows(readAreasS, rows);
}

// Dialect T takes two files: the configuration names the area list, and the list holds the areas.
// A base path that starts with a slash or backslash is kept as written, others are joined to the
// directory of the list. The type is the first letter of its word in the case written, so jam
// gives j; S or no type at all is stored and answered with kBadValue.
TEST_F(AreaConfigTest, DialectT) {
  struct Row {
    const char* what;
    std::string config;
    std::string list;
    std::string path;
    const char* type;
    ReaderResult result;
  };
  const std::string cfg = "AREAFILE " + dir.file("lists/areas.lst") + "\n";
  const std::string prefix = dir.file("lists/");
  // In the row where the list is the configuration itself, its one line is read as an area line:
  // AREAFILE is the path and the file name the tag. Nothing matches R50.STAT, so the result is
  // kRead with an empty definition.
  const Row rows[] = {
      {"absolute path as written", cfg, "\\msg\\r50\\ R50.STAT M\n", "\\msg\\r50\\", "M", ReaderResult::kRead},
      {"a drive letter is no root here", cfg, "c:\\msg\\r50\\ R50.STAT M\n", prefix + "c:\\msg\\r50\\", "M",
       ReaderResult::kRead},
      {"relative path from the list's directory", cfg, "msg/r50 R50.STAT J\n", prefix + "msg/r50", "J",
       ReaderResult::kRead},
      {"type S is stored but not accepted", cfg, "/msg/r50 R50.STAT S\n", "/msg/r50", "S",
       ReaderResult::kBadValue},
      {"no type", cfg, "/msg/r50 R50.STAT\n", "/msg/r50", "", ReaderResult::kBadValue},
      {"the last matching line wins, @LINE lines are passed over", cfg,
       "/a R50.STAT M\n@LINE R50.STAT J\n/b r50.stat jam\n/c R50.STAT.X M\n", "/b", "j", ReaderResult::kRead},
      {"the last AREAFILE line wins", "AREAFILE /nowhere\n" + cfg, "/a R50.STAT M\n", "/a", "M",
       ReaderResult::kRead},
      {"not found", cfg, "/a OTHER M\n", "", "", ReaderResult::kRead},
      {"no AREAFILE line", "AREA something\n", "", "", "", ReaderResult::kCannotRead},
      {"the area list is missing", "AREAFILE " + dir.file("none.lst") + "\n", "", "", "",
       ReaderResult::kNoAreaList},
      {"the area list is a directory", "AREAFILE " + dir.path() + "\n", "", "", "", ReaderResult::kNoAreaList},
      {"the area list is the file itself", "AREAFILE " + dir.file("areas.cfg") + "\n", "", "", "",
       ReaderResult::kRead},
      // Not there from the working directory: taken from the configuration's.
      {"a relative area list beside the configuration", "AREAFILE lists/areas.lst\n", "msg/r50 R50.STAT J\n",
       prefix + "msg/r50", "J", ReaderResult::kRead},
      {"a relative area list found nowhere", "AREAFILE lists/none.lst\n", "", "", "",
       ReaderResult::kNoAreaList},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Written for each row, also where the configuration names another list, so that no row sees
    // the areas of the one before.
    put("lists/areas.lst", row.list);
    ReaderResult result;
    AreaDef def = lookup(readAreasT, row.config, "R50.STAT", &result);
    EXPECT_EQ(def.defPath.str(), row.path);
    EXPECT_EQ(def.defType.str(), row.type);
    EXPECT_EQ(static_cast<int>(result), static_cast<int>(row.result));
    // Once a list is named the kind is E, even if the list does not open or lacks the tag. Without
    // an AREAFILE line the kind is left unchecked.
    if (row.result != ReaderResult::kCannotRead) {
      EXPECT_EQ(def.defKind, 'E');
    }
    // The text of the failure is there exactly when the result is kNoAreaList.
    EXPECT_EQ(def.listFailure.empty(), row.result != ReaderResult::kNoAreaList) << def.listFailure;
  }
}

TEST_F(AreaConfigTest, MissingConfigurationFiles) {
  AreaDef def;
  def.defTag = "R50.STAT";
  // The braces need one type for all three elements, which is why readH stands here in place of
  // readAreasH.
  for (Reader reader : {readH, &readAreasS, &readAreasT}) {
    EXPECT_EQ(reader(fs, def, dir.file("missing")), ReaderResult::kCannotRead);
    EXPECT_EQ(reader(fs, def, dir.path()), ReaderResult::kCannotRead);  // a directory
    // loadAreaDef passes an empty path when the setting is a dialect letter and nothing more.
    EXPECT_EQ(reader(fs, def, ""), ReaderResult::kCannotRead);
  }
}

TEST_F(AreaConfigTest, DevicesAndFifosAreFilesThatDoNotOpen) {
  // No process opens the FIFO for writing, so a plain blocking open for reading would wait without
  // end, and /dev/zero would deliver bytes without end.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // Must stand before the first read. It lives to the end of the test and so covers the includes
  // and the area list too; its destructor cancels the alarm. When the time runs out the whole test
  // program exits with status 1, and later tests do not run.
  platform::testing::Watchdog dog(10, "reading an area configuration that is a device or a FIFO");
  AreaDef def;
  def.defTag = "R50.STAT";
  for (Reader reader : {readH, &readAreasS, &readAreasT}) {
    EXPECT_EQ(reader(fs, def, "/dev/zero"), ReaderResult::kCannotRead);
    EXPECT_EQ(reader(fs, def, dir.file("fifo")), ReaderResult::kCannotRead);
  }
  // Included, each is passed over like a file that is missing.
  put("main.cfg", "include /dev/zero\ninclude " + dir.file("fifo") + "\nEchoArea R50.STAT /r50 -b Msg\n");
  std::vector<SkippedInclude> skipped;
  EXPECT_EQ(readAreasH(fs, def, dir.file("main.cfg"), &skipped), ReaderResult::kRead);
  EXPECT_EQ(def.defPath.str(), "/r50");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].why, SkippedInclude::Why::kUnreadable);
  EXPECT_EQ(skipped[1].why, SkippedInclude::Why::kUnreadable);
  // The area list of dialect T likewise.
  put("t.cfg", "AreasFile " + dir.file("fifo") + "\n");
  def = AreaDef();
  def.defTag = "R50.STAT";
  EXPECT_NE(readAreasT(fs, def, dir.file("t.cfg")), ReaderResult::kRead);
}

// Each row is one value of areaDefineCfg with the settings and the log line it must lead to. Rows
// with an error expect known to be true: a reader failure is logged, and only the dialect letter
// decides the answer.
TEST_F(AreaConfigTest, LoadAreaDefFillsThePostAndLogsReaderErrors) {
  struct Row {
    const char* what;
    std::string cfg;
    bool known;
    const char* logged;  // the one error line, empty for none
    const char* basePath;
    const char* baseType;
    char kind;
    platform::FidoAddr from;
  };
  put("h.cfg", "EchoArea R50.STAT /r50 -b Squish -a 10/3.4 -d \"Stats\"\n");
  put("bad.cfg", "EchoArea R50.STAT /r50 -b Hudson\n");
  put("noaddr.cfg", "EchoArea R50.STAT /r50 -b Jam\n");
  put("t.cfg", "AREAFILE " + dir.file("missing.lst") + "\n");
  put("rel.cfg", "AREAFILE sub/missing.lst\n");
  // The sender's address before each row, 2:50/1. The definition's 10/3.4 names no zone, so the
  // zone 2 stays and the rest is replaced, giving 2:10/3.4. Rows without an address expect this
  // value unchanged.
  const platform::FidoAddr start{2, 50, 1, 0};
  const Row rows[] = {
      {"dialect H, partial address", "h" + dir.file("h.cfg"), true, "", "/r50", "S", 'E', {2, 10, 3, 4}},
      {"blanks between letter and path",
       "H \t " + dir.file("h.cfg"),
       true,
       "",
       "/r50",
       "S",
       'E',
       {2, 10, 3, 4}},
      {"no address keeps the old one", "H" + dir.file("noaddr.cfg"), true, "", "/r50", "J", 'E', start},
      {"unknown dialect", "X" + dir.file("h.cfg"), false, "", "", "", 'N', start},
      {"missing file", "S" + dir.file("none.cfg"), true, "File /none.cfg can't be read", "", "", 'N', start},
      {"bad value", "H" + dir.file("bad.cfg"), true, "Internal error while reading /bad.cfg", "/r50", "", 'E',
       start},
      {"missing area list", "T" + dir.file("t.cfg"), true,
       "Error reading your area-define file, wich setted in /t.cfg", "", "", 'E', start},
      {"relative area list found nowhere", "T" + dir.file("rel.cfg"), true,
       "Error reading your area-define file, wich setted in /rel.cfg", "", "", 'E', start},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The lines of the log are counted below, so text from the row before must be gone.
    console.clear();
    config.areaDefineCfg = row.cfg;
    config.areaTag = "R50.STAT";
    // A leftover that must not survive: rows whose reader finds nothing expect an empty base path.
    // The type and kind are not reset here, so the row before supplies their leftovers; the
    // unknown dialect must turn J and E into empty and N.
    config.basePath = "stale";
    config.msgFromAddr = start;
    EXPECT_EQ(loadAreaDef(fs, log, config), row.known);
    EXPECT_EQ(config.basePath.str(), row.basePath);
    EXPECT_EQ(config.baseType.str(), row.baseType);
    EXPECT_EQ(config.areaKind, row.kind);
    EXPECT_EQ(config.msgFromAddr, row.from);
    std::string logged = row.logged;
    if (!logged.empty()) {
      // The directory is known only at run time, so the table writes a lone "/" where it belongs.
      // The first slash is replaced by dir.path(), which ends in one: "File /none.cfg can't be
      // read" becomes the same line with the full path.
      std::size_t slash = logged.find('/');
      logged = logged.substr(0, slash) + dir.path() + logged.substr(slash + 1);
      EXPECT_NE(logText().find("[err] " + logged + "\n"), std::string::npos) << logText();
      // A missing area list gets a second line: the paths tried and why.
      const bool list = row.cfg[0] == 'T';
      EXPECT_EQ(std::count(logText().begin(), logText().end(), '\n'), list ? 2 : 1);
    } else {
      EXPECT_TRUE(logText().empty()) << logText();
    }
    const std::string missing = " (No such file or directory)";
    // An absolute list path is tried once. A relative one is tried as written, from the working
    // directory, and then beside the configuration, so its line names two paths, each with the
    // system's reason.
    const std::string detail = row.cfg == "T" + dir.file("t.cfg") ? dir.file("missing.lst") + missing
                               : row.cfg == "T" + dir.file("rel.cfg")
                                   ? "sub/missing.lst" + missing + ", " + dir.file("sub/missing.lst") + missing
                                   : "";
    if (!detail.empty()) {
      EXPECT_NE(logText().find("[err]    area list " + detail + "\n"), std::string::npos) << logText();
    }
  }
  // The first rows set the description to "Stats" and the last definition has none, so an empty
  // text here shows that the field is overwritten by each call.
  EXPECT_EQ(config.areaDescription.str(), "");
}

// One include that is missing and one that names its own file: both are logged, and the definition
// behind them still reaches the settings.
TEST_F(AreaConfigTest, LoadAreaDefLogsSkippedIncludes) {
  put("main.cfg", "include gone.cfg\ninclude main.cfg\nEchoArea R50.STAT /r50 -b Msg -d \"Stat\"\n");
  config.areaDefineCfg = "H" + dir.file("main.cfg");
  config.areaTag = "R50.STAT";
  EXPECT_TRUE(loadAreaDef(fs, log, config));
  EXPECT_EQ(config.basePath.str(), "/r50");
  EXPECT_EQ(config.areaDescription.str(), "Stat");
  // The log names the full path although the include line gives only gone.cfg, so the reader
  // reports the path it worked out, not the words of the line.
  EXPECT_NE(logText().find("[err] File " + dir.file("gone.cfg") + " can't be read\n"), std::string::npos);
  EXPECT_NE(logText().find("[err] Include of " + dir.file("main.cfg") + " not followed: it includes itself\n"),
            std::string::npos);
}

TEST_F(AreaConfigTest, TheExampleNodesAreas) {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  // There is no fallback to __FILE__ here as in sample(): without the variable the test fails at
  // once.
  ASSERT_NE(source, nullptr);
  const std::string areas = std::string(source) + "/examples/areas/config";
  struct Row {
    const char* tag;
    char kind;
    const char* path;
    const char* description;
  };
  // The example configuration and this table must be changed together. The base paths are expected
  // relative, as written: dialect H does not join them to the configuration's directory as dialect
  // T does.
  const Row rows[] = {
      {"R50.STAT", 'E', "msgbase/r50stat", "File echo statistics of region 50"},
      {"NETMAIL", 'N', "msgbase/netmail", ""},
      {"NODE.REPORTS", 'L', "msgbase/reports", "Reports of this node"},  // in the included file
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    AreaDef def;
    def.defTag = row.tag;
    std::vector<SkippedInclude> skipped;
    EXPECT_EQ(readAreasH(fs, def, areas, &skipped), ReaderResult::kRead);
    // The row of NODE.REPORTS gives this check its weight, since finding that tag takes an include
    // that opens.
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(def.defKind, row.kind);
    EXPECT_EQ(def.defPath.str(), row.path);
    // Type and address are the same for all three areas, so they are written here and not in the
    // rows.
    EXPECT_EQ(def.defType.str(), "M");
    EXPECT_EQ(def.defAddress.str(), "2:5020/9999");
    EXPECT_EQ(def.defDescription.str(), row.description);
  }
}

}  // namespace
}  // namespace post
