/*
 * Posts small report files through postResultFile into real message bases in a scratch directory,
 * then checks what came out: the stored messages, the log text and the echo-export list. The
 * fixture writes the area configuration once; post() rewrites report.txt and runs one posting, and
 * messages() decodes the *.msg files it left. Config and run state are shared by the posts of one
 * test, so table tests reset what an earlier row would leak: the messages and log, the settings,
 * or the whole PostRun. The failure tests put a file system that refuses a chosen call around the
 * real one and build a second PostContext over the same config and run.
 */
#include "post/post_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/jam_area.h"
#include "msgbase/jam_format.h"
#include "msgbase/msg_util.h"
#include "msgbase/env.h"
#include "platform/testing/forwarding_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/watchdog.h"
#include "post/message_composer.h"
#include "post/testing/post_fixture.h"
#include "post/testing/stored_msg.h"

namespace post {
namespace {

using testing::bodyLines;
using testing::decode;
using testing::StoredMsg;

// 0x01 "MSGID: 2:50/1.5 " and eight lower-case hexadecimal digits.
bool isMsgidLine(const std::string& line) {
  // The serial differs from message to message, so just its form is checked. The head is 17 bytes,
  // so a line that passes is 25 bytes long.
  const std::string head = "\x01MSGID: 2:50/1.5 ";
  // The length test comes first: after it, exactly eight characters are left for the digit search
  // below, and compare has a full head to look at.
  if (line.size() != head.size() + 8 || line.compare(0, head.size(), head) != 0) return false;
  return line.find_first_not_of("0123456789abcdef", head.size()) == std::string::npos;
}

// Fixture for posting into areas under the scratch directory. What a test sets with configure()
// stays for its later posts, because the config object lives as long as the fixture.
class PostRunTest : public testing::PostFixture {
 protected:
  // Four areas for four situations: R50.STAT gives its own address and description, NETMAIL gives
  // no address, NOPATH has no base path and NOTYPE has a path but no base type. The path of NOTYPE
  // is relative on purpose: its first character is then "m", which could pass for a kind letter.
  PostRunTest() {
    put("fido/areas", "EchoArea R50.STAT " + dir.file("msgb/r50stat") +
                          " -b Msg -a 2:50/1.5 -d \"Statistics\"\n"
                          "NetmailArea NETMAIL " +
                          dir.file("msgb/netmail") +
                          " -b Msg\n"
                          "EchoArea NOPATH\n"
                          "EchoArea NOTYPE mnotype/r50\n");
    // A test that assigns initPostConfig() to config loses both settings and has to give the list
    // path again if it looks at echotoss.log.
    configure({"PATHTOECHOTOSSLOG " + dir.file("echotoss.log"), "SUBJ Daily statistics"});
  }

  // Posts text as report.txt into tag.
  // Posts text as report.txt into tag; answers postResultFile's answer.
  bool post(const std::string& text, std::string_view tag = "R50.STAT") {
    put("report.txt", text);
    // The first character of areaDefineCfg is the dialect letter and the rest is the path of the
    // configuration file.
    config.areaDefineCfg = "H" + dir.file("fido/areas");
    return postResultFile(ctx, tag, dir.file("report.txt"));
  }

  // The messages of an area directory, in number order.
  std::vector<StoredMsg> messages(const std::string& area = "msgb/r50stat") {
    std::vector<platform::DirEntry> entries;
    fs.findFiles(dir.file(area + "/*.msg"), platform::kAttrArchive, &entries);
    // Sorted by number, since as text "10.msg" would come before "2.msg". stoi reads the digits
    // and stops at the dot; a name that does not begin with a number would throw.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::stoi(a.name) < std::stoi(b.name); });
    std::vector<StoredMsg> out;
    for (const auto& e : entries) out.push_back(decode(e.name, dir.read(area + "/" + e.name)));
    return out;
  }

  // Between the rows of a table: no messages, no echo-export list, no log yet.
  void clearRun() {
    // The results of the removals are ignored because the first row has nothing to remove. Config,
    // run state and the other areas stay as they are; a test that needs those fresh resets them
    // itself.
    fs.remove(dir.file("echotoss.log"));
    for (const auto& m : messages()) fs.remove(dir.file("msgb/r50stat/" + m.fileName));
    console.clear();
  }

  // Searches the whole log since the last console.clear(), so a row that did not clear it could
  // match a line of the row before. A "\n" at the end of the text pins the end of a log line.
  bool logHas(const std::string& text) const { return logText().find(text) != std::string::npos; }
};

// The reference case: one short file, one message, and each visible effect of the post checked.
// Later tests count lines from the layout seen here.
TEST_F(PostRunTest, EchomailMessageByteByByte) {
  post("Line one\nLine two\n");
  auto msgs = messages();
  ASSERT_EQ(msgs.size(), 1u);
  const StoredMsg& m = msgs[0];
  EXPECT_EQ(m.from, "Sysop");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subject, "Daily statistics");
  EXPECT_EQ(m.dateText, "21 Dec 02  12:00:00");
  EXPECT_EQ(m.origNet, 50);
  EXPECT_EQ(m.origNode, 1);
  // Nobody set TOADDR. An echo message goes out with a zero destination and without a warning,
  // unlike a netmail.
  EXPECT_EQ(m.destNet, 0);
  EXPECT_EQ(m.destNode, 0);
  // 0x0100 is the Local bit of the FTS-1 attribute word; FlagsAddAttributes adds to it.
  EXPECT_EQ(m.attr, 0x0100);
  EXPECT_TRUE(m.endsWithNul);
  EXPECT_EQ(m.body.find('\0'), std::string::npos);
  auto lines = bodyLines(m.body);
  // Four kludges (MSGID, PID, CHRS, TZUTC), two lines of text, then the empty line, the tear line
  // and the origin: 4 + 2 + 3. So a message with the default kludges has seven lines besides its
  // text.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_TRUE(isMsgidLine(lines[0])) << lines[0];
  EXPECT_EQ(lines[1], "\x01PID: KelpCode [3.1.LNX]");
  EXPECT_EQ(lines[2],
            "\x01"
            "CHRS: CP866 2");
  EXPECT_EQ(lines[3], "\x01TZUTC: 0000");  // the fixed clock's zone is UTC
  EXPECT_EQ(lines[4], "Line one");
  EXPECT_EQ(lines[5], "Line two");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "--- ");
  EXPECT_EQ(lines[8], " * Origin: Autoposted message (2:50/1.5)");

  const std::string report = dir.file("report.txt");
  EXPECT_TRUE(logHas(" -> Putting " + report + " into R50.STAT [Statistics]\n"));
  EXPECT_TRUE(logHas("    From Sysop [2:50/1.5]\n"));
  // One log line written in two steps: runPost opens it with "trying ... " and the ending is added
  // once the message is closed. Finding it whole shows that nothing was logged in between.
  EXPECT_TRUE(logHas(" 21.12.02 12:00:00    -> trying ...   - Ok...\n"));
  EXPECT_FALSE(logHas("errors in your settings"));
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\n");
  // Making the list carries the [err] mark in the log but goes through logErrorMark and not
  // logError, so it does not count as a failure of the post.
  EXPECT_TRUE(logHas("[err] Creating new echo-exportation file " + dir.file("echotoss.log") + "\n"));
  EXPECT_EQ(console.errors(), "");  // a first post that went well has nothing for cron
  ASSERT_FALSE(console.titles().empty());
  // runPost passes the title without the last " - "; the log adds it.
  EXPECT_EQ(console.titles().back(), "R50.STAT - " + report + " - Daily statistics - ");
}

// A netmail names its zones and points in kludges, since the message header checked below gives
// just net and node.
TEST_F(PostRunTest, NetmailKludgesInOrder) {
  struct Row {
    const char* from;
    const char* to;
    std::vector<std::string> kludges;  // after MSGID, up to the PID line
  };
  // INTL gives the destination first, then the origin, both without points. A point gets its own
  // line when it is not zero: from 2:50/1.5 to 2:50/7.3 gives FMPT 5 and TOPT 3, while from 2:50/1
  // there is no FMPT.
  const Row rows[] = {
      {"FROMADDR 2:50/1.5",
       "TOADDR 2:50/7",
       {"\x01INTL 2:50/7 2:50/1",
        "\x01"
        "FMPT 5"}},
      {"FROMADDR 2:50/1.5",
       "TOADDR 2:50/7.3",
       {"\x01INTL 2:50/7 2:50/1",
        "\x01"
        "FMPT 5",
        "\x01TOPT 3"}},
      {"FROMADDR 2:50/1", "TOADDR 1:5020/7.3", {"\x01INTL 1:5020/7 2:50/1", "\x01TOPT 3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " " + row.to);
    // clearRun empties the R50.STAT directory alone, so the netmail of the row before is removed
    // here.
    for (const auto& m : messages("msgb/netmail")) fs.remove(dir.file("msgb/netmail/" + m.fileName));
    // The netmail line gives no address: FROMADDR stands.
    configure({row.from, row.to, "TO Area Manager"});
    post("Hello\n", "NETMAIL");
    auto msgs = messages("msgb/netmail");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].to, "Area Manager");
    auto lines = bodyLines(msgs[0].body);
    // Besides the address kludges there are eight lines: MSGID, PID, CHRS, TZUTC, "Hello", the
    // empty line, the tear line and the origin.
    ASSERT_EQ(lines.size(), row.kludges.size() + 8);
    // The address in MSGID changes with the row, so isMsgidLine, which expects 2:50/1.5, does not
    // fit here.
    EXPECT_EQ(lines[0].substr(0, 8), "\x01MSGID: ");
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + static_cast<long>(row.kludges.size())),
        row.kludges);
    EXPECT_EQ(lines[row.kludges.size() + 1], "\x01PID: KelpCode [3.1.LNX]");
    EXPECT_EQ(lines[row.kludges.size() + 4], "Hello");
  }
  // Messages are removed at the start of a row, so that of the last row, to 1:5020/7.3, is still
  // there. Its header holds net 5020 and node 7; the zone and the point are in INTL and TOPT.
  EXPECT_EQ(messages("msgb/netmail")[0].destNet, 5020);
  EXPECT_EQ(messages("msgb/netmail")[0].destNode, 7);
}

TEST_F(PostRunTest, TwentyThousandBytesInSectionsOf16384) {
  // 250 lines of 79 characters: 20,000 bytes, 81 bytes each as a section counts them.
  std::string text;
  std::vector<std::string> fileLines;
  for (int i = 0; i < 250; ++i) {
    // "line " and four digits are 9 characters, with the dots 79. Counting from 1000 keeps the
    // number at four digits up to 1249, so the lines are equally long and the sums below hold.
    std::string line = "line " + std::to_string(1000 + i) + std::string(70, '.');
    line.resize(79, '-');
    fileLines.push_back(line);
    text += line + "\n";
  }
  // 250 lines of 79 characters and a newline. The section count takes length + 2 and so sees 20250
  // bytes.
  ASSERT_EQ(text.size(), 20000u);
  post(text);
  auto msgs = messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].subject, "[1/2] Daily statistics");
  EXPECT_EQ(msgs[1].subject, "[2/2] Daily statistics");
  // The first section ends after the line that takes it past 16384 bytes:
  // 202 lines are 16362, the 203rd makes 16443.
  std::vector<std::string> first = bodyLines(msgs[0].body);
  std::vector<std::string> second = bodyLines(msgs[1].body);
  // Kludges, text and closing lines of each part. The second holds the remaining 47 lines, 47 * 81
  // = 3807 bytes, far below another cut.
  ASSERT_EQ(first.size(), 4u + 203u + 3u);
  ASSERT_EQ(second.size(), 4u + 47u + 3u);
  // The text begins after the four kludges, at index 4, so 203 lines end before index 207. The
  // line that fills a section belongs to it, and the next section begins with the line after.
  EXPECT_EQ(std::vector<std::string>(first.begin() + 4, first.begin() + 207),
            std::vector<std::string>(fileLines.begin(), fileLines.begin() + 203));
  EXPECT_EQ(std::vector<std::string>(second.begin() + 4, second.begin() + 51),
            std::vector<std::string>(fileLines.begin() + 203, fileLines.end()));
  EXPECT_NE(first[0], second[0]) << "each section has its own MSGID serial";
  EXPECT_EQ(first.back(), " * Origin: Autoposted message (2:50/1.5)");
  EXPECT_EQ(second.back(), " * Origin: Autoposted message (2:50/1.5)");
  EXPECT_TRUE(logHas("    -> [1/2]  - Ok...\n"));
  EXPECT_TRUE(logHas("    -> [2/2]  - Ok...\n"));
  const std::string status = "R50.STAT - " + dir.file("report.txt");
  // The list is compared whole: preparePost sets one title before any message, then runPost one
  // per section with the numbered subject.
  EXPECT_EQ(console.titles(), (std::vector<std::string>{status + " - ", status + " - [1/2] Daily statistics - ",
                                                        status + " - [2/2] Daily statistics - "}));
}

// Checks where a file is cut and that the count in the subjects agrees with the number of
// messages. countSections and runPost cut by the same rule in two separate passes, and a change to
// just one of them shows here.
TEST_F(PostRunTest, SectionSizesAndSubjects) {
  struct Row {
    const char* what;
    const char* sectionSize;
    int lines;  // of "abcdefgh" (8 characters, 10 bytes each as counted)
    std::vector<std::string> subjects;
  };
  // A line counts 10 and a section ends when its sum is above the size. With size 20, two lines
  // make 20, which is not above it; the third makes 30 and cuts, but no line is left for another
  // message. With 19 the cut comes after the second line. With 10 it also comes after every second
  // line, so five lines go out as 2 + 2 + 1.
  const Row rows[] = {
      {"smaller than a section", "SECTIONSIZE 1000", 5, {"Daily statistics"}},
      {"no splitting", "SECTIONSIZE 0", 500, {"Daily statistics"}},
      {"negative means no splitting", "SECTIONSIZE -10", 50, {"Daily statistics"}},
      {"exactly full does not cut", "SECTIONSIZE 20", 3, {"Daily statistics"}},
      {"one byte less cuts", "SECTIONSIZE 19", 3, {"[1/2] Daily statistics", "[2/2] Daily statistics"}},
      // By the file's size (45 bytes) the count would be 5; the file is cut
      // into 3, and the subjects say so.
      {"the count is that of the cut",
       "SECTIONSIZE 10",
       5,
       {"[1/3] Daily statistics", "[2/3] Daily statistics", "[3/3] Daily statistics"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clearRun();
    // The new SECTIONSIZE replaces that of the row before; the other settings stay.
    configure({row.sectionSize});
    std::string text;
    for (int i = 0; i < row.lines; ++i) text += "abcdefgh\n";
    post(text);
    auto msgs = messages();
    ASSERT_EQ(msgs.size(), row.subjects.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
      EXPECT_EQ(msgs[i].subject, row.subjects[i]);
      // Seven lines of each message are not from the file: four kludges, the empty line, the tear
      // line and the origin.
      total += bodyLines(msgs[i].body).size() - 7;
    }
    // runPost reads one line ahead to know whether another section follows. The sum shows that
    // this line is neither lost nor posted twice at a cut.
    EXPECT_EQ(total, static_cast<std::size_t>(row.lines));
    // The "trying" line stands for a file that fits one message; a file in parts logs "[n/count]"
    // instead.
    EXPECT_EQ(logHas("   -> trying ...   - Ok...\n"), row.subjects.size() == 1);
  }
}

// Compares the whole message below MSGID for settings and file contents that change its lines.
TEST_F(PostRunTest, BodyLineRules) {
  struct Row {
    const char* what;
    std::vector<std::string> settings;
    std::string file;
    std::vector<std::string> lines;  // after MSGID
  };
  const std::string pid = "\x01PID: KelpCode [3.1.LNX]";
  const std::string chrs =
      "\x01"
      "CHRS: CP866 2";
  const std::string tzutc = "\x01TZUTC: 0000";
  // Some rows in detail. The NUL text is built with its length 4, or the literal would end at "a".
  // A line of 10000 characters keeps its first 255, and the rest is dropped, not wrapped into
  // further lines. Among the control lines, "SEEN-BY 1/2" has no colon and "AREAS: 3" has an S
  // before it, so neither matches; " SEEN-BY: 1/1" already begins with a space and gets no second
  // one.
  const Row rows[] = {
      {"a last line with three dots has no empty line",
       {},
       "text\n... and so on\n",
       {pid, chrs, tzutc, "text", "... and so on", "--- ", " * Origin: Autoposted message (2:50/1.5)"}},
      {"tear line and origin texts",
       {"TEARLINE Fennick 4.5", "ORIGIN Stat corner"},
       "text\n",
       {pid, chrs, tzutc, "text", "", "--- Fennick 4.5", " * Origin: Stat corner (2:50/1.5)"}},
      {"encoded lines as kludges",
       {"USEENCODEDMESSAGE Yes", "USEENCODEDSTRING Yes"},
       "text\n",
       {pid, chrs, tzutc,
        "\x01"
        "For decode use \"KelpDec.exe /decode\"",
        "\x01Text.Section 1 of 1 of file report.txt", "text", "", "--- ",
        " * Origin: Autoposted message (2:50/1.5)"}},
      {"encoded lines as text",
       {"USEASKLUDGE No", "USEENCODEDMESSAGE Yes", "USEENCODEDSTRING Yes", "ENCODEDMESSAGE Decode!",
        "BEGINENCODEDSTRING %/% %"},
       "text\n",
       {pid, chrs, tzutc, "Decode!", "1/1 report.txt", "text", "", "--- ",
        " * Origin: Autoposted message (2:50/1.5)"}},
      {"a section line with fewer placeholders keeps its kludge mark",
       {"USEENCODEDSTRING Yes", "BEGINENCODEDSTRING Part % of %"},
       "text\n",
       {pid, chrs, tzutc, "\x01report.txtart 1 of 1", "text", "", "--- ",
        " * Origin: Autoposted message (2:50/1.5)"}},
      {"NUL bytes become spaces, long lines are cut at 255",
       {},
       std::string("a\0b\n", 4) + std::string(10000, 'x') + "\nend\n",
       {pid, chrs, tzutc, "a b", std::string(255, 'x'), "end", "", "--- ",
        " * Origin: Autoposted message (2:50/1.5)"}},
      {"lines that would be control lines get a space in front",
       {},
       "SEEN-BY: 5020/1\nseen-by: 50/1\nArea:R50.STAT\nAREA: X\n SEEN-BY: 1/1\nSEEN-BY 1/2\nAREAS: 3\n",
       {pid, chrs, tzutc, " SEEN-BY: 5020/1", " seen-by: 50/1", " Area:R50.STAT", " AREA: X", " SEEN-BY: 1/1",
        "SEEN-BY 1/2", "AREAS: 3", "", "--- ", " * Origin: Autoposted message (2:50/1.5)"}},
      {"CR LF and lone CR line ends",
       {},
       "one\r\ntwo\rthree",
       {pid, chrs, tzutc, "one", "two", "three", "", "--- ", " * Origin: Autoposted message (2:50/1.5)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Settings such as USEASKLUDGE No must not reach the next row, so the config starts from its
    // defaults. This also drops the list path of the fixture, which is given again on the next
    // line.
    config = initPostConfig();
    configure({"PATHTOECHOTOSSLOG " + dir.file("echotoss.log")});
    for (const auto& s : row.settings) configure({s});
    clearRun();
    post(row.file);
    auto msgs = messages();
    ASSERT_EQ(msgs.size(), 1u);
    auto lines = bodyLines(msgs[0].body);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(isMsgidLine(lines[0])) << lines[0];
    // MSGID was checked by its form, as its serial cannot be foretold; from PID to the origin the
    // lines must be equal.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), row.lines);
    EXPECT_EQ(dir.read("report.txt"), row.file);  // the result file stays as it was
  }
}

TEST_F(PostRunTest, TheTimeZoneKludgeSpellsTheOffset) {
  struct Row {
    int minutes;
    const char* line;
  };
  // Hours and minutes with two digits each. A minus stands before the whole number and a plus is
  // not written: -570 minutes are 9 h 30 min west, "-0930", and 765 are 12 h 45 min, "1245".
  const Row rows[] = {{0, "\x01TZUTC: 0000"},   {180, "\x01TZUTC: 0300"},   {-300, "\x01TZUTC: -0500"},
                      {330, "\x01TZUTC: 0530"}, {-570, "\x01TZUTC: -0930"}, {765, "\x01TZUTC: 1245"}};
  for (const Row& row : rows) EXPECT_EQ(tzutcLine(row.minutes).str(), row.line) << row.minutes;
}

// CHRS and TZUTC say what the message is written in and when: on by
// default, each switched off by its key; the zone is the clock's at the
// moment of posting.
TEST_F(PostRunTest, CharsetAndZoneKludgesFollowTheirKeys) {
  struct Row {
    std::vector<std::string> settings;
    std::vector<std::string> kludges;  // between PID and the text
  };
  // The rows apply their keys in order on top of the defaults. The last one shows that a later
  // line wins, and "TZUTC no" that the value may be in lower case.
  const Row rows[] = {
      {{},
       {"\x01"
        "CHRS: CP866 2",
        "\x01TZUTC: 0300"}},
      {{"CHRS No"}, {"\x01TZUTC: 0300"}},
      {{"TZUTC no"},
       {"\x01"
        "CHRS: CP866 2"}},
      {{"CHRS No", "TZUTC No"}, {}},
      {{"CHRS No", "TZUTC No", "CHRS Yes"},
       {"\x01"
        "CHRS: CP866 2"}},
  };
  // Just the offset of the copied time changes, so the clock still shows 12:00:00 on the same day.
  platform::LocalTime moscow = clock.now();
  moscow.utcOffsetMinutes = 180;
  clock.set(moscow);
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.settings));
    config = initPostConfig();
    configure({"PATHTOECHOTOSSLOG " + dir.file("echotoss.log")});
    for (const auto& s : row.settings) configure({s});
    clearRun();
    post("text\n");
    auto msgs = messages();
    ASSERT_EQ(msgs.size(), 1u);
    auto lines = bodyLines(msgs[0].body);
    // The six others are MSGID, PID, the text line, the empty line, the tear line and the origin.
    ASSERT_EQ(lines.size(), row.kludges.size() + 6);
    EXPECT_EQ(lines[1], "\x01PID: KelpCode [3.1.LNX]");
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + static_cast<long>(row.kludges.size())),
        row.kludges);
    EXPECT_EQ(lines[2 + row.kludges.size()], "text");
  }
}

// In a JAM base both are FTS kludge subfields (2000), the form other
// programs export; the time-zone subfield (2004) is not used.
TEST_F(PostRunTest, InJamTheKludgesAreFtsKludgeSubfields) {
  platform::LocalTime newYork = clock.now();
  newYork.utcOffsetMinutes = -300;
  clock.set(newYork);
  put("fido/jamareas", "EchoArea R50.STAT " + dir.file("jam/r50stat") + " -b Jam\n");
  put("report.txt", "text\n");
  config.areaDefineCfg = "H" + dir.file("fido/jamareas");
  ASSERT_TRUE(postResultFile(ctx, "R50.STAT", dir.file("report.txt"))) << logText();
  const std::string jhr = dir.read("jam/r50stat.jhr");
  // In a JAM header file the first message header follows the base header directly, and the
  // subfields of that message follow its fixed part.
  const std::size_t at = msgbase::JamBaseHeader::kEncodedSize;
  // Without this check a base with no message would make the spans below reach past the end of the
  // string.
  ASSERT_GT(jhr.size(), at + msgbase::JamMsgHeader::kEncodedSize);
  const auto* bytes = reinterpret_cast<const uint8_t*>(jhr.data());
  msgbase::JamMsgHeader header;
  ASSERT_TRUE(msgbase::decodeJamMsgHeader(std::span<const uint8_t, msgbase::JamMsgHeader::kEncodedSize>(
                                              bytes + at, msgbase::JamMsgHeader::kEncodedSize),
                                          &header));
  std::vector<msgbase::JamSubfield> subfields;
  ASSERT_TRUE(msgbase::decodeJamSubfields(
      std::span<const uint8_t>(bytes + at + msgbase::JamMsgHeader::kEncodedSize, header.subfieldLen),
      &subfields));
  std::vector<std::string> kludges;
  for (const msgbase::JamSubfield& sf : subfields) {
    EXPECT_NE(sf.loId, msgbase::kJamSfTzUtcInfo);
    if (sf.loId == msgbase::kJamSfFtsKludge) kludges.push_back(sf.data);
  }
  // The exact list also shows what is absent: the subfields hold no 0x01 mark, and neither MSGID
  // nor PID is stored as an FTS kludge. The offset of -300 minutes appears as -0500.
  EXPECT_EQ(kludges, (std::vector<std::string>{"CHRS: CP866 2", "TZUTC: -0500"}));
}

TEST_F(PostRunTest, OriginLineIsNotShortened) {
  // With " * Origin: " before it and the address after it, the line is 11 + 250 + 11 = 272
  // characters. That is more than the 255 to which lines of the posted file are cut, so a line
  // built in a Str255 would lose its address.
  std::string origin(250, 'o');
  configure({"ORIGIN " + origin});
  post("text\n");
  auto msgs = messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(bodyLines(msgs[0].body).back(), " * Origin: " + origin + " (2:50/1.5)");
}

TEST_F(PostRunTest, FlagsAddAttributes) {
  configure({"FLAGS Pvt K/s Sca bogus"});
  post("text\n");
  auto msgs = messages();
  ASSERT_EQ(msgs.size(), 1u);
  // Pvt gives 0x0001 and K/s 0x0080, together with Local 0x0181. The unknown word "bogus" sets no
  // bit and does not stop the post.
  EXPECT_EQ(msgs[0].attr, 0x0100 | 0x0001 | 0x0080);  // *.MSG keeps no "scanned" bit
}

TEST_F(PostRunTest, WhenRuleDecidesThePostingDay) {
  // 21 December 2002 is a Saturday.
  struct Row {
    const char* when;
    bool posted;
  };
  // 6 stands for Saturday, so WEEKLY 3 6 posts; MONTHLY 1 15 does not name the 21st. WEEKLY or
  // YEARLY without days, and a word that is no rule, name no day and do not post.
  const Row rows[] = {{"WHEN daily", true},   {"WHEN WEEKLY 3 6", true}, {"WHEN MONTHLY 1 15", false},
                      {"WHEN WEEKLY", false}, {"WHEN YEARLY", false},    {"WHEN sometimes", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.when);
    clearRun();
    configure({row.when});
    post("text\n");
    EXPECT_EQ(messages().size(), row.posted ? 1u : 0u);
    // A skipped post returns before anything is opened, so the echo-export list is not made
    // either.
    EXPECT_EQ(dir.exists("echotoss.log"), row.posted);
    // The rule is taken from config.postWhen, as the log line prints the stored text and not the
    // key line.
    EXPECT_EQ(logHas(" -> Not a posting day (WHEN " + config.postWhen.str() + "), " + dir.file("report.txt") +
                     " not put into R50.STAT\n"),
              !row.posted);
  }
}

// countSections answers 1 for a file without lines, but runPost finds no first line and goes
// straight to the echo-export list. So the area is opened and its tag noted while no message is
// started.
TEST_F(PostRunTest, EmptyFilePostsNothingButNotesTheTag) {
  post("");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\n");
  EXPECT_TRUE(logHas(" -> Putting "));
  EXPECT_FALSE(logHas("trying"));
  EXPECT_FALSE(logHas("errors in your settings"));
}

TEST_F(PostRunTest, EchoExportList) {
  struct Row {
    const char* what;
    const char* before;  // nullptr: no list yet
    const char* after;
  };
  // Lines are compared whole and in upper case, so neither "R50" nor "R50.STAT.OLD" counts as
  // R50.STAT, while "r50.Stat" does and leaves the list untouched. For "SU.GENERAL" without a line
  // end, noteEchoToss sees that the last byte is L and writes a newline before the tag.
  const Row rows[] = {
      {"created when missing", nullptr, "R50.STAT\n"},
      {"appended", "SU.GENERAL\nR50\n", "SU.GENERAL\nR50\nR50.STAT\n"},
      {"listed in another case", "SU.GENERAL\nr50.Stat\nOTHER\n", "SU.GENERAL\nr50.Stat\nOTHER\n"},
      {"listed with CR LF", "r50.stat\r\n", "r50.stat\r\n"},
      {"a last line without its end", "SU.GENERAL", "SU.GENERAL\nR50.STAT\n"},
      {"a longer tag is another tag", "R50.STAT.OLD\n", "R50.STAT.OLD\nR50.STAT\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clearRun();
    if (row.before != nullptr) put("echotoss.log", row.before);
    post("text\n");
    EXPECT_EQ(dir.read("echotoss.log"), row.after);
    EXPECT_EQ(logHas("Creating new echo-exportation file"), row.before == nullptr);
  }
}

TEST_F(PostRunTest, EchoExportListThatCannotBeMade) {
  configure({"PATHTOECHOTOSSLOG " + dir.file("no/such/dir/echotoss.log")});
  // The message is in the base, but the tosser will not send it out: the
  // post failed, and the run's status says so.
  EXPECT_FALSE(post("text\n"));
  // The list is written after the last section, so its failure cannot take back a message that is
  // already stored.
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_TRUE(
      logHas("[err] Creating new echo-exportation file " + dir.file("no/such/dir/echotoss.log") + "\n"));
  // The announcement comes before the attempt, so both lines are in the log. The missing directory
  // is not made, and the error speaks of the path, not of the file.
  EXPECT_TRUE(logHas("[err] Path to file " + dir.file("no/such/dir/echotoss.log") + " not found\n"));
}

// Opens of one path for anything but reading fail (a list the tosser owns
// that this user may read but not write).
class ReadOnlyPath final : public platform::testing::ForwardingFileSystem {
 public:
  ReadOnlyPath(platform::FileSystem& base, std::string path)
      : ForwardingFileSystem(base), path_(std::move(path)) {}
  int open(std::string_view path, platform::OpenOptions options,
           std::unique_ptr<platform::File>* out) override {
    // Reading and stat still work, so noteEchoToss opens the list and looks for the tag in it, and
    // fails when it opens the file again to append.
    if (path == path_ && options.mode != platform::OpenMode::kRead) return EACCES;
    return ForwardingFileSystem::open(path, options, out);
  }

 private:
  std::string path_;
};

TEST_F(PostRunTest, EchoExportListThatCannotBeWritten) {
  put("echotoss.log", "SU.GENERAL\n");
  ReadOnlyPath readOnly(fs, dir.file("echotoss.log"));
  platform::Platform roPlatform{readOnly, clock, console};
  // The second context shares log, config and run with the fixture, so logHas and configure() work
  // for it as well.
  PostContext roCtx{roPlatform, log, config, run};
  put("report.txt", "text\n");
  config.areaDefineCfg = "H" + dir.file("fido/areas");
  EXPECT_FALSE(postResultFile(roCtx, "R50.STAT", dir.file("report.txt")));
  // exportListFailed is cleared at the start of each post. The second one therefore stores its
  // message and fails for its own reason, which makes two messages below.
  EXPECT_FALSE(postResultFile(roCtx, "R50.STAT", dir.file("report.txt")));  // the run goes on
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(dir.read("echotoss.log"), "SU.GENERAL\n");
  EXPECT_TRUE(logHas("[err] Access to file " + dir.file("echotoss.log") + " denied\n"));
}

// A list that is there but is no file that opens (a directory, or a FIFO
// that would hold the run for ever) is neither read nor made anew.
TEST_F(PostRunTest, EchoExportListThatIsThereButDoesNotOpen) {
  const struct {
    const char* what;
    int (*make)(const char* path);
  } rows[] = {
      {"a directory", [](const char* path) { return ::mkdir(path, 0700); }},
      {"a FIFO", [](const char* path) { return ::mkfifo(path, 0600); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // clearRun removes a file at this path; the rmdir after it takes away the directory that the
    // first row made, so that mkfifo finds the name free.
    clearRun();
    ::rmdir(dir.file("echotoss.log").c_str());
    ASSERT_EQ(row.make(dir.file("echotoss.log").c_str()), 0);
    {
      // Opening a FIFO for reading waits until someone writes to it. The watchdog keeps a
      // regression from hanging the whole test run.
      platform::testing::Watchdog dog(10, "posting beside a FIFO echo-export list");
      EXPECT_FALSE(post("text\n"));
    }
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(logHas("[err] Big shit is going with your " + dir.file("echotoss.log") + ", get lost!..\n"));
    // The list exists by stat although it does not open, so noteEchoToss stops before the step
    // that would create it.
    EXPECT_FALSE(logHas("Creating new echo-exportation file"));
  }
}

// A result file that is a FIFO is refused as a file that does not open; no
// read waits on it.
TEST_F(PostRunTest, ResultFileThatIsAFifoIsNotPosted) {
  // post() is not used here: it would write report.txt itself, and the path must be a FIFO.
  config.areaDefineCfg = "H" + dir.file("fido/areas");
  ASSERT_EQ(::mkfifo(dir.file("report.txt").c_str(), 0600), 0);
  bool posted = true;
  {
    platform::testing::Watchdog dog(10, "posting a FIFO");
    posted = postResultFile(ctx, "R50.STAT", dir.file("report.txt"));
  }
  EXPECT_FALSE(posted);
  EXPECT_TRUE(messages().empty());
  // The error text is fixed for its bit and says "not found" although the path exists. The true
  // reason is in the detail line, for which postErrorDetail opens the file once more.
  EXPECT_TRUE(logHas("[err] File " + dir.file("report.txt") + " not found\n"));
  EXPECT_TRUE(logHas("[err]    echo R50.STAT, file " + dir.file("report.txt") + ": " +
                     platform::systemErrorText(EPERM) + "\n"));
  // A post that fails before its last section does not reach noteEchoToss, so the tosser is not
  // told of an area that got nothing.
  EXPECT_FALSE(dir.exists("echotoss.log"));
}

// A step of a message that the base refuses is reported with a line naming
// the echo, the base and the system's reason.
TEST_F(PostRunTest, RefusedMessageStepsNameTheReason) {
  using platform::testing::FaultyFileSystem;
  using platform::testing::FsOp;
  struct Row {
    const char* what;
    const char* type;  // of the base
    // A plain function pointer, so the lambdas capture nothing and cannot know the path of the
    // row. They choose a call by a part of the file name or by its place in the sequence.
    void (*arm)(FaultyFileSystem&);
    const char* error;
    int reason;
    const char* more = "";  // after the reason
  };
  // The counts depend on the order of the calls in each kind of base, including those that create
  // it. A change there moves the fault to another step, and the row then reports a different error
  // line. In the last row, the third write fails and so does the write that should take it back,
  // which sets mayBeDamaged and adds the last words of the reason.
  const Row rows[] = {
      {"*.MSG file cannot be made", "Msg", [](FaultyFileSystem& f) { f.failOpen(".tmp", EACCES); },
       "Unable to create new message, check area!", EACCES},
      {"*.MSG write fails", "Msg", [](FaultyFileSystem& f) { f.failWrite(1, ENOSPC); },
       "Unable to write message, check area!", ENOSPC},
      {"*.MSG number cannot be given", "Msg", [](FaultyFileSystem& f) { f.failRename(EXDEV); },
       "Unable to write message, check area!", EXDEV},
      {"*.MSG directory sync fails", "Msg", [](FaultyFileSystem& f) { f.failCall(FsOp::kSync, 2, EIO); },
       "Unable to write message, check area!", EIO},
      {"*.MSG close fails", "Msg", [](FaultyFileSystem& f) { f.failCall(FsOp::kClose, 1, EDQUOT, true); },
       "Unable to close message, check area!", EDQUOT},
      // The base header written on creation is the first write.
      {"JAM write fails", "Jam", [](FaultyFileSystem& f) { f.failWrite(2, ENOSPC); },
       "Unable to write message, check area!", ENOSPC},
      // Then text, header, index record and base header of the message; the
      // base's files do not close.
      {"JAM base does not close whole", "Jam",
       [](FaultyFileSystem& f) { f.failCall(FsOp::kClose, 1, EDQUOT, true); },
       "Unable to close msg base, check area!", EDQUOT},
      // The base header on creation, then the frame of the message: cut
      // off again.
      {"Squish write fails", "Squish", [](FaultyFileSystem& f) { f.failWrite(2, ENOSPC); },
       "Unable to write message, check area!", ENOSPC},
      // The header's link to the frame: putting the header back fails too.
      {"Squish write fails and its undo too", "Squish",
       [](FaultyFileSystem& f) { f.failCall(FsOp::kWrite, 3, EIO, true); },
       "Unable to write message, check area!", EIO, "; it could not be undone: the base may be damaged"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh PostRun forgets the area of the row before and clears providersInstalled, so
    // preparePost installs the stream providers again for the file system of this row.
    run = PostRun{};
    console.clear();
    // Type and row number give each row a base of its own. It does not exist yet, so the writes
    // that create it are part of the counts above.
    const std::string base = dir.file(std::string("refused/") + row.type + std::to_string(&row - rows));
    put("fido/areas", "EchoArea R50.STAT " + base + " -b " + row.type + "\n");
    put("report.txt", "text\n");
    config.areaDefineCfg = "H" + dir.file("fido/areas");
    FaultyFileSystem faulty(fs);
    platform::Platform faultyPlatform{faulty, clock, console};
    PostContext faultyCtx{faultyPlatform, log, config, run};
    // Armed after the configuration and the report were written. Those went through the real file
    // system and do not use up a count.
    row.arm(faulty);
    EXPECT_FALSE(postResultFile(faultyCtx, "R50.STAT", dir.file("report.txt")));
    // Both lines are searched as one text, so the detail must follow its error line directly.
    EXPECT_TRUE(logHas(std::string(" 21.12.02 12:00:00 [err] ") + row.error +
                       "\n 21.12.02 12:00:00 [err]    echo R50.STAT, base " + base + ": " +
                       platform::systemErrorText(row.reason) + row.more + "\n"))
        << logText();
  }
}

// A base that neither opens nor can be made is reported with the system's
// reason for every kind, and an unknown kind letter as such.
TEST_F(PostRunTest, BasesThatDoNotOpenNameTheReason) {
  using platform::testing::FaultyFileSystem;
  using platform::testing::FsOp;
  // A regular file where a directory is needed: a base below it can neither be opened nor made.
  put("plain", "a file, not a directory\n");
  struct Row {
    const char* what;
    std::string areaDefineCfg;
    std::string base;
    void (*arm)(FaultyFileSystem&);
    std::string reason;
  };
  const std::string jam = dir.file("jam/r50");
  // Each row takes another way through baseFailureReason. The reason kept by the base comes first
  // unless it is ENOENT; then the missing directory is named, with the slash that pathDirPart
  // leaves on it. The last row needs dialect T, whose list gives the kind as a bare letter, and Q
  // is refused before any file is touched.
  const Row rows[] = {
      {"JAM base that may not be opened", "H" + dir.file("fido/jam.areas"), jam,
       [](FaultyFileSystem& f) { f.failOpen(".jhr", EACCES); }, platform::systemErrorText(EACCES)},
      {"JAM base on a read-only file system", "H" + dir.file("fido/jam.areas"), dir.file("jam/new"),
       [](FaultyFileSystem& f) {
         f.failOpen(".jhr", EROFS);
         f.failCall(FsOp::kMakeDir, 1, EROFS, true);
       },
       platform::systemErrorText(EROFS)},
      {"JAM base under a file", "H" + dir.file("fido/jam.areas"), dir.file("plain/r50"),
       [](FaultyFileSystem&) {}, platform::systemErrorText(ENOTDIR)},
      {"JAM base in a directory that cannot be made", "H" + dir.file("fido/jam.areas"), dir.file("no/dir/r50"),
       [](FaultyFileSystem& f) { f.failCall(FsOp::kMakeDir, 1, EACCES, true); },
       dir.file("no/dir/") + ": " + platform::systemErrorText(ENOENT)},
      {"unknown kind letter", "T" + dir.file("fido/t.cfg"), dir.file("q/r50"), [](FaultyFileSystem&) {},
       "the base kind letter Q is none of F, M, *, S, J"},
  };
  {
    // The first row needs a base that exists, so it is made here with the real file system and
    // closed again. Without it the row would test the creation of a base instead.
    std::unique_ptr<msgbase::MsgArea> made;
    ASSERT_TRUE(msgbase::openAreaById(&made, "J" + jam, library()));
    ASSERT_TRUE(msgbase::closeAreaById(&made));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    run = PostRun{};
    console.clear();
    // Both configurations are written for each row; the dialect letter and path in areaDefineCfg
    // decide which one is read.
    put("fido/jam.areas", "EchoArea R50.STAT " + row.base + " -b Jam\n");
    put("fido/t.cfg", "AREAFILE " + dir.file("fido/t.lst") + "\n");
    put("fido/t.lst", row.base + " R50.STAT Q\n");
    put("report.txt", "text\n");
    config.areaDefineCfg = row.areaDefineCfg;
    FaultyFileSystem faulty(fs);
    platform::Platform faultyPlatform{faulty, clock, console};
    PostContext faultyCtx{faultyPlatform, log, config, run};
    row.arm(faulty);
    EXPECT_FALSE(postResultFile(faultyCtx, "R50.STAT", dir.file("report.txt")));
    EXPECT_TRUE(logHas("[err]    echo R50.STAT, base " + row.base + ": " + row.reason + "\n")) << logText();
  }
}

// A base that the open mends (here an append killed before its base
// header) says so in the log, and is posted into.
TEST_F(PostRunTest, AMendedBaseIsSaidInTheLog) {
  const std::string jam = dir.file("jam/mended");
  std::string killedHeader;
  // Three messages, with the base closed after each, so that the header on disk is complete. At
  // the third pass the saved header still counts two.
  for (int i = 0; i < 3; ++i) {
    if (i == 2) killedHeader = dir.read("jam/mended.jhr").substr(0, msgbase::JamBaseHeader::kEncodedSize);
    std::unique_ptr<msgbase::MsgArea> area;
    ASSERT_TRUE(msgbase::openAreaById(&area, "J" + jam, library()));
    ASSERT_TRUE(area->startMessage());
    area->body().writeLine(Str255("old"));
    ASSERT_TRUE(area->writeMessage());
    area->closeMessage();
    ASSERT_TRUE(msgbase::closeAreaById(&area));
  }
  std::string jhr = dir.read("jam/mended.jhr");
  // The old header goes over the same number of bytes, so the headers of the three messages stay
  // in place. The base now looks like one whose last append ended before the count was raised.
  put("jam/mended.jhr", jhr.replace(0, killedHeader.size(), killedHeader));
  put("fido/jam.areas", "EchoArea R50.STAT " + jam + " -b Jam\n");
  put("report.txt", "text\n");
  config.areaDefineCfg = "H" + dir.file("fido/jam.areas");
  EXPECT_TRUE(postResultFile(ctx, "R50.STAT", dir.file("report.txt")));
  EXPECT_TRUE(logHas(" 21.12.02 12:00:00    base " + jam +
                     " mended: ActiveMsgs 2 -> 3: the last message was indexed but not counted\n"))
      << logText();
}

// Without a failed file call the base's own error code is the reason.
TEST_F(PostRunTest, RefusedMessageWithoutASystemReasonNamesTheBaseError) {
  // The largest 32-bit number, so a next one cannot be given. No file call fails, systemError
  // stays 0, and messageFailureReason prints the code of the base in hexadecimal.
  put("msgb/r50stat/2147483647.msg", "");  // no number is left above it
  post("text\n");
  EXPECT_TRUE(logHas(
      "[err] Unable to create new message, check area!\n 21.12.02 12:00:00 [err]    echo R50.STAT, base " +
      dir.file("msgb/r50stat") + ": the base refused it (its error 1006h)\n"))
      << logText();
}

TEST_F(PostRunTest, ErrorReports) {
  struct Row {
    const char* what;
    std::string areaDefineCfg;
    const char* tag;
    bool removeReport;
    std::vector<std::string> errors;  // in the order of the report
  };
  const std::string areas = "H" + dir.file("fido/areas");
  // The order is that of kErrorOrder, not of discovery: an empty AREADEFINECFG is noticed first
  // but reported last. Where no area object could be made, there is also none to close, which adds
  // the "close msg base" line. With the result file missing, the base opens and closes well, so
  // that row has one error.
  const Row rows[] = {
      // Each error line with a detail is followed by one naming the echo,
      // the base or file, and why.
      {"empty AREADEFINECFG",
       "",
       "R50.STAT",
       false,
       {"Unable to open/create msgbase , maybe you not define area file properly",
        "   echo R50.STAT, base (none): no area configuration is set (AREADEFINECFG)",
        "Unable to close msg base, check area!", "Area configuration not setted!!!\x07"}},
      {"unknown dialect",
       "X" + dir.file("fido/areas"),
       "R50.STAT",
       false,
       {"Unable to open/create msgbase , maybe you not define area file properly",
        "   echo R50.STAT, base (none): the area configuration's dialect letter is none of H, S, T",
        "Unable to close msg base, check area!", "Unable to use areas cfg file\x07"}},
      {"tag not found",
       areas,
       "NO.SUCH.AREA",
       false,
       {"Unable to open/create msgbase , maybe you not define area file properly",
        "   echo NO.SUCH.AREA, base (none): the echo is not defined in " + dir.file("fido/areas") +
            ", or its line gives no base path",
        "Unable to close msg base, check area!"}},
      {"area without a path",
       areas,
       "NOPATH",
       false,
       {"Unable to open/create msgbase , maybe you not define area file properly",
        "   echo NOPATH, base (none): the echo is not defined in " + dir.file("fido/areas") +
            ", or its line gives no base path",
        "Unable to close msg base, check area!"}},
      // Without a type the path's first letter must not be read as one.
      {"area without a base type",
       areas,
       "NOTYPE",
       false,
       {"Unable to open/create msgbase mnotype/r50, maybe you not define area file properly",
        "   echo NOTYPE, base mnotype/r50: the echo's line gives no base type",
        "Unable to close msg base, check area!"}},
      {"missing result file",
       areas,
       "R50.STAT",
       true,
       {"File " + dir.file("report.txt") + " not found",
        "   echo R50.STAT, file " + dir.file("report.txt") + ": No such file or directory"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    console.clear();
    put("report.txt", "text\n");
    if (row.removeReport) fs.remove(dir.file("report.txt"));
    config.areaDefineCfg = row.areaDefineCfg;
    // The run is not reset between the rows: postResultFile clears the errors of the previous post
    // itself.
    postResultFile(ctx, row.tag, dir.file("report.txt"));
    std::string expected = " 21.12.02 12:00:00 There are some errors in your settings of post area:\n";
    for (const auto& e : row.errors) expected += " 21.12.02 12:00:00 [err] " + e + "\n";
    // The whole log is compared, so an extra line or another order fails the row too.
    EXPECT_EQ(logText(), expected);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(dir.exists("echotoss.log"));
  }
  platform::FileInfo info;
  // Read as an identifier, "mnotype/r50" would be kind m with the path "notype/r50". Nothing may
  // have been made there.
  EXPECT_TRUE(fs.stat("notype/r50", &info) != 0 || !info.exists);
}

// A Squish base that neither opens nor can be made names the system's
// reason: a denied permission, a read-only file system, a directory that
// cannot be made, an index that does not open.
TEST_F(PostRunTest, ASquishBaseThatDoesNotOpenNamesTheReason) {
  using platform::testing::FaultyFileSystem;
  using platform::testing::FsOp;
  struct Row {
    const char* what;
    bool existing;  // the base is there before the post
    void (*arm)(FaultyFileSystem&);
    std::string reason;
  };
  // The "no directory" row names "closed/2/", the number being its own index in this table: rows
  // put in before it must change that text.
  const Row rows[] = {
      {"denied", false, [](FaultyFileSystem& f) { f.failOpen(".sqd", EACCES); },
       platform::systemErrorText(EACCES)},
      {"read-only", false, [](FaultyFileSystem& f) { f.failOpen(".sqd", EROFS); },
       platform::systemErrorText(EROFS)},
      {"no directory", false, [](FaultyFileSystem& f) { f.failCall(FsOp::kMakeDir, 1, EACCES, true); },
       dir.file("closed/2/") + ": " + platform::systemErrorText(ENOENT)},
      {"index denied", true, [](FaultyFileSystem& f) { f.failOpen(".sqi", EACCES); },
       platform::systemErrorText(EACCES)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    run = PostRun{};
    console.clear();
    const std::string base = dir.file(std::string("closed/") + std::to_string(&row - rows) + "/r50");
    put("fido/areas", "EchoArea R50.STAT " + base + " -b Squish\n");
    put("report.txt", "text\n");
    config.areaDefineCfg = "H" + dir.file("fido/areas");
    if (row.existing) {
      // The base is made by a normal post, so that its .sqd opens later and just the index is
      // refused.
      ASSERT_TRUE(postResultFile(ctx, "R50.STAT", dir.file("report.txt")));
    }
    FaultyFileSystem faulty(fs);
    platform::Platform faultyPlatform{faulty, clock, console};
    PostContext faultyCtx{faultyPlatform, log, config, run};
    // The post above installed the stream providers for the real file system. With
    // providersInstalled cleared, preparePost installs them for the faulty one, which the armed
    // fault needs.
    run = PostRun{};
    row.arm(faulty);
    EXPECT_FALSE(postResultFile(faultyCtx, "R50.STAT", dir.file("report.txt")));
    EXPECT_TRUE(logHas("[err]    echo R50.STAT, base " + base + ": " + row.reason + "\n")) << logText();
  }
}

// What the open mends of a post that a killed run left half done is said
// in the log.
TEST_F(PostRunTest, AMendOfTheBaseIsLogged) {
  put("fido/areas", "EchoArea R50.STAT " + dir.file("sq/r50") + " -b Squish\n");
  post("one\n");
  // The first 256 bytes of the .sqd file are its base header; the frames of the messages follow.
  const std::string header = dir.read("sq/r50.sqd").substr(0, 256);
  const std::string index = dir.read("sq/r50.sqi");
  post("two\n");
  // The second post as a run killed before its index entry left it: linked
  // in, but the index and the header as before it.
  dir.write("sq/r50.sqi", index);
  // The header is from before the second post, the rest from after it, so the frame of "two" is
  // there while header and index know just the first message.
  dir.write("sq/r50.sqd", header + dir.read("sq/r50.sqd").substr(256));
  post("three\n");
  EXPECT_TRUE(logHas("   base " + dir.file("sq/r50") +
                     " mended: a message that a run stopped before indexing was indexed (unique id 2)\n"))
      << logText();
  // Three index entries of 12 bytes: "one", the mended "two" and "three". Without the mend there
  // would be 24.
  EXPECT_EQ(dir.read("sq/r50.sqi").size(), 36u);
}

TEST_F(PostRunTest, BaseInADirectoryThatCannotBeMade) {
  put("plain", "a file, not a directory\n");
  put("fido/areas", "EchoArea R50.STAT " + dir.file("plain/r50") + " -b Msg\n");
  config.areaDefineCfg = "H" + dir.file("fido/areas");
  put("report.txt", "text\n");
  postResultFile(ctx, "R50.STAT", dir.file("report.txt"));
  EXPECT_TRUE(logHas("[err] Unable to open/create msgbase " + dir.file("plain/r50") +
                     ", maybe you not define area file properly\n"));
  EXPECT_TRUE(logHas("[err]    echo R50.STAT, base " + dir.file("plain/r50") + ": Not a directory\n"));
  // Here the area object exists although its open failed, and closing it reports nothing.
  // ErrorReports has the other case, where no object was made.
  EXPECT_FALSE(logHas("Unable to close msg base"));
  EXPECT_FALSE(dir.exists("echotoss.log"));
}

TEST_F(PostRunTest, FailedWriteLeavesNoMessage) {
  platform::testing::FaultyFileSystem faulty(fs);
  platform::Platform faultyPlatform{faulty, clock, console};
  util::LogFile faultyLog(faultyPlatform);
  PostContext faultyCtx{faultyPlatform, faultyLog, config, run};
  put("report.txt", "first\nsecond\n");
  put("fido/areas", "EchoArea R50.STAT " + dir.file("msgb/r50stat") + " -b Msg -a 2:50/1.5\n");
  config.areaDefineCfg = "H" + dir.file("fido/areas");
  // "first" counts 7 and "second" 8, both above 5, so each line becomes a message of its own.
  configure({"SECTIONSIZE 5"});       // two messages; the second fails
  faulty.failWrite(4, ENOSPC, true);  // header, body, NUL of the first; then the second's header
  postResultFile(faultyCtx, "R50.STAT", dir.file("report.txt"));
  auto msgs = messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, "[1/2] Daily statistics");
  EXPECT_TRUE(msgs[0].endsWithNul);
  EXPECT_TRUE(logHas("    -> [1/2]  - Ok...\n"));
  // The line was opened when the section began and is ended by the error report, without the
  // "Ok..." of a closed message.
  EXPECT_TRUE(logHas("    -> [2/2]\n"));
  EXPECT_TRUE(logHas("[err] Unable to write message, check area!\n"));
  // A message that could not be written is not reported a second time for its close.
  EXPECT_FALSE(logHas("Unable to close message"));
  EXPECT_FALSE(dir.exists("echotoss.log"));
}

// A file that does not open to be counted is not posted: a guess of one
// section would post a long report without its section numbers.
TEST_F(PostRunTest, AFileThatDoesNotOpenCountsNoSection) {
  put("report.txt", "first\nsecond\n");
  platform::testing::FaultyFileSystem faulty(fs);
  faulty.failOpen("report.txt", EIO);
  EXPECT_EQ(countSections(faulty, dir.file("report.txt"), 5), 0);
  // With no size to cut by, the answer is 1 before the file is opened, so the fault is not met.
  EXPECT_EQ(countSections(faulty, dir.file("report.txt"), 0), 1);  // one message, counted or not
  // Takes the fault away again: the same call now reads the file and counts one section per line.
  faulty.failOpen("", 0);
  EXPECT_EQ(countSections(faulty, dir.file("report.txt"), 5), 2);
}

TEST_F(PostRunTest, MessageThatCannotBeStarted) {
  platform::testing::FaultyFileSystem faulty(fs);
  platform::Platform faultyPlatform{faulty, clock, console};
  PostContext faultyCtx{faultyPlatform, log, config, run};
  put("report.txt", "first\nsecond\n");
  config.areaDefineCfg = "H" + dir.file("fido/areas");
  configure({"SECTIONSIZE 5"});
  faulty.failOpen("-2.tmp", EACCES);  // the second section's message file, before it has a number
  postResultFile(faultyCtx, "R50.STAT", dir.file("report.txt"));
  auto msgs = messages();
  ASSERT_EQ(msgs.size(), 1u);
  // The first message got number 2. In echo directories of this format 1.msg is by custom kept for
  // the high-water mark.
  EXPECT_EQ(msgs[0].fileName, "2.msg");
  EXPECT_TRUE(logHas("    -> [1/2]  - Ok...\n"));
  // startSection runs before the "[2/2]" line is opened, so a message that cannot be started
  // leaves no such line. FailedWriteLeavesNoMessage shows the other case.
  EXPECT_FALSE(logHas("[2/2]"));
  EXPECT_TRUE(
      logHas(" 21.12.02 12:00:00 There are some errors in your settings of post area:\n"
             " 21.12.02 12:00:00 [err] Unable to create new message, check area!\n"));
  EXPECT_FALSE(dir.exists("echotoss.log"));
}

TEST_F(PostRunTest, MessageWhoseCloseFailsIsNotOk) {
  platform::testing::FaultyFileSystem faulty(fs);
  platform::Platform faultyPlatform{faulty, clock, console};
  PostContext faultyCtx{faultyPlatform, log, config, run};
  const msgbase::Env env{faulty, clock, run.msgidSerials};
  msgbase::Status why;
  // The steps are called by hand here, without postResultFile, so the area has to be in
  // run.postArea before startSection.
  ASSERT_TRUE(msgbase::openWriter("F" + dir.file("msgb/r50stat"), env, &run.postArea, &why));
  startSection(faultyCtx, config.msgSubject);
  ASSERT_EQ(0u, run.errorSet);
  run.postArea->body().writeLine(Str255("text"));
  // Armed after the message was started and its text written, so the first close it counts is that
  // of the message file.
  faulty.failCall(platform::testing::FsOp::kClose, 1, EIO);  // the message file's close
  endSection(faultyCtx);
  // Equality, not a bit test: the failed close must not set another error as well.
  EXPECT_EQ(static_cast<uint32_t>(kErrCloseMessage), run.errorSet);
  EXPECT_FALSE(logHas("Ok..."));
  // The failed close is not tried again. The base itself can still be closed afterwards, as the
  // next line shows.
  EXPECT_EQ(1, faulty.calls(platform::testing::FsOp::kClose));
  EXPECT_TRUE(run.postArea->close().ok());
}

TEST_F(PostRunTest, AreaAddressStaysForTheNextPost) {
  configure({"FROMADDR 2:5020/100"});
  post("text\n", "R50.STAT");
  // loadAreaDef puts the address from the area line into the shared config, over FROMADDR. It is
  // not restored after the post, so the next area without an address goes out from it too.
  EXPECT_EQ(config.msgFromAddr, (platform::FidoAddr{2, 50, 1, 5}));
  post("text\n", "NETMAIL");  // its line gives no address
  auto msgs = messages("msgb/netmail");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(bodyLines(msgs[0].body).back(), " * Origin: Autoposted message (2:50/1.5)");
}

// A post whose origin nobody set comes from the node's first ADDRESS;
// without one it still goes out from 0:0/0, and a warning on standard error
// names the area and the keys to set. So does a netmail to 0:0/0.
TEST_F(PostRunTest, AnAddressNobodySetIsFilledOrWarnedOf) {
  put("fido/areas", "NetmailArea NETMAIL " + dir.file("msgb/netmail") +
                        " -b Msg\n"
                        "EchoArea PLAIN " +
                        dir.file("msgb/plain") +
                        " -b Msg\n"
                        "EchoArea R50.STAT " +
                        dir.file("msgb/r50stat") + " -b Msg -a 2:50/1.5\n");
  const std::string fromWarning =
      ": the message goes out from 0:0/0; set FROMADDR or ADDRESS in the configuration";
  const std::string toWarning = ": the netmail goes to 0:0/0; set TOADDR in the configuration";
  const platform::FidoAddr node{2, 5020, 9, 0};
  struct Case {
    std::string tag;
    std::vector<std::string> lines;
    platform::FidoAddr nodeAddress;
    std::string origin;  // as the origin line shows it
    std::string errors;  // standard error
  };
  // The origin is taken from the area line, else from FROMADDR, else from the node address.
  // Expected errors are whole lines of standard error, the sender's warning before the
  // recipient's. PLAIN has no TOADDR either but gets no such warning, as it is an echo.
  const Case cases[] = {
      {"NETMAIL", {"TOADDR 2:50/7"}, node, "2:5020/9", ""},
      {"NETMAIL", {"FROMADDR 2:50/3", "TOADDR 2:50/7"}, node, "2:50/3", ""},
      {"NETMAIL", {"TOADDR 2:50/7"}, {}, "0:0/0", " 21.12.02 12:00:00 Area NETMAIL" + fromWarning + "\n"},
      {"NETMAIL",
       {},
       {},
       "0:0/0",
       " 21.12.02 12:00:00 Area NETMAIL" + fromWarning + "\n 21.12.02 12:00:00 Area NETMAIL" + toWarning +
           "\n"},
      {"NETMAIL", {}, node, "2:5020/9", " 21.12.02 12:00:00 Area NETMAIL" + toWarning + "\n"},
      {"PLAIN", {}, node, "2:5020/9", ""},
      {"PLAIN", {}, {}, "0:0/0", " 21.12.02 12:00:00 Area PLAIN" + fromWarning + "\n"},
      {"R50.STAT", {}, {}, "2:50/1.5", ""},  // the area's address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + " " + c.origin);
    // An address that an earlier case put into the config would stay and hide the warning, so each
    // case starts from the defaults.
    config = initPostConfig();
    for (const std::string& line : c.lines) keys.apply(line);
    config.nodeAddress = c.nodeAddress;
    console.clear();
    post("text\n", c.tag);
    EXPECT_EQ(console.errors(), c.errors);
    EXPECT_NE(logText().find(" 21.12.02 12:00:00    -> trying ...   - Ok...\n"), std::string::npos);
    // Each warning is one line, so the newlines in the expected text give their number.
    EXPECT_EQ(addressWarnings(config).size(), std::count(c.errors.begin(), c.errors.end(), '\n'));
    const std::string area = c.tag == "PLAIN"     ? "msgb/plain"
                             : c.tag == "NETMAIL" ? "msgb/netmail"
                                                  : "msgb/r50stat";
    std::vector<StoredMsg> msgs = messages(area);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(bodyLines(msgs[0].body).back(), " * Origin: Autoposted message (" + c.origin + ")");
    fs.remove(dir.file(area + "/" + msgs[0].fileName));
  }
}

TEST(FillSectionLine, Placeholders) {
  struct Row {
    const char* text;
    const char* expected;
  };
  // The marks are filled in turn with section number, count and file name. A value that finds no
  // mark left takes the place of the first character, or of the one after a leading 0x01, so the
  // kludge mark survives. "% %" becomes "2 3", then the name replaces the 2: "tic_stat.txt 3". A
  // fourth mark stays as it is.
  const Row rows[] = {
      {"Text.Section % of % of file %", "Text.Section 2 of 3 of file tic_stat.txt"},
      {"Text.Section % of %", "tic_stat.txtext.Section 2 of 3"},
      {"% %", "tic_stat.txt 3"},
      {"plain", "tic_stat.txtlain"},
      {"", "tic_stat.txt"},
      {"%%%%", "23tic_stat.txt%"},
      {"\x01% of %", "\x01tic_stat.txt of 3"},
      {"\x01", "\x01tic_stat.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The name is cut from a path with backslashes, so the directory does not show in the message.
    EXPECT_EQ(fillSectionLine(row.text, 2, 3, "c:\\out\\tic_stat.txt").str(), row.expected);
  }
}

}  // namespace
}  // namespace post
