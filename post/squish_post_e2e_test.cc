// Runs of the built program that post their report into a Squish echo
// found through the tosser's area configuration; the base is read back
// with the library's Squish kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/squish_area.h"
#include "msgbase/env.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"

namespace post {
namespace {

using platform::testing::TempDir;

// Runs the program named by FENNICK_BIN, or plain "fennick" when that is unset, and returns what
// runProgram gives, which the tests compare with 0 and 200. The captured output is dropped, so the
// tests judge a run by the files it leaves in dir.
int fennick(const TempDir& dir) {
  const char* bin = std::getenv("FENNICK_BIN");
  std::vector<std::string> args = {bin != nullptr ? bin : "fennick"};
  std::string out;
  return platform::testing::runProgram(dir.path(), args, &out, nullptr, {"LC_ALL=C", "LANG=C"});
}

struct Posted {
  std::string from, to, subject;
  std::vector<std::string> lines;
};

class SquishPostE2eTest : public ::testing::Test {
 protected:
  SquishPostE2eTest() {
    dir.write("fennick.cfg",
              "LOGFILE fennick.log\n"
              "MAKEANNOUNCE Yes\n"
              "TPLFILENAME report.tpl report.txt R50.STAT\n"
              "FROMADDR 2:5020/9999\n"
              "SUBJ File echo statistics\n"
              "TEARLINE Fennick\n"
              "AREADEFINECFG Hareas.cfg\n"
              "PATHTOECHOTOSSLOG echotoss.log\n"
              "MSGIDSTATE msgid.state\n"
              "TICPATH in/\n");
    dir.write("report.tpl", "Statistics of the day\n... that was all\n");
    dir.write("areas.cfg", "EchoArea R50.STAT msgbase/r50stat -b Squish -d \"Stats\"\n");
    // A ticket, so that the statistics have a record and the report is made.
    fs.makeDir(dir.file("in"));
    dir.write("in/ap021221.tic",
              "Area NASA\r\nFile AP021221.ZIP\r\nOrigin 1:153/757\r\nFrom 2:5020/1042\r\n"
              "To 2:5020/9999\r\nSize 1830112\r\n");
  }

  // Every message of the base, in index order.
  std::vector<Posted> messages() {
    std::vector<Posted> all;
    msgbase::SquishArea area(msgbase::Env{fs, clock, serials});
    EXPECT_TRUE(area.openArea(dir.file("msgbase/r50stat"))) << std::hex << area.status().code;
    for (area.seekNext(); area.seekFound(); area.seekNext()) {
      EXPECT_TRUE(area.readMessage());
      Posted p{area.fromName().str(), area.toName().str(), area.subject().str(), {}};
      platform::Str255 line;
      while (!area.body().atEnd()) {
        area.body().readLine(&line);
        p.lines.push_back(line.str());
      }
      all.push_back(p);
    }
    return all;
  }

  TempDir dir;
  platform::PosixFileSystem fs;
  platform::testing::FakeClock clock;
  msgbase::MsgidSerials serials;
};

TEST_F(SquishPostE2eTest, TheReportGoesIntoTheBaseTheAreaNames) {
  ASSERT_EQ(fennick(dir), 0);
  ASSERT_TRUE(dir.exists("msgbase/r50stat.sqd")) << dir.read("fennick.log");
  EXPECT_TRUE(dir.exists("msgbase/r50stat.sqi"));
  EXPECT_NE(dir.read("fennick.log").find("    -> trying ...   - Ok...\n"), std::string::npos);
  ASSERT_EQ(fennick(dir), 0);

  std::vector<Posted> posted = messages();
  ASSERT_EQ(posted.size(), 2u);
  for (const Posted& p : posted) {
    EXPECT_EQ(p.from + "|" + p.to + "|" + p.subject, "Sysop|All|File echo statistics");
    ASSERT_EQ(p.lines.size(), 8u);
    EXPECT_EQ(p.lines[0].substr(0, 20), "\x01MSGID: 2:5020/9999 ");
    EXPECT_EQ(p.lines[1].substr(0, 5), "\x01PID:");
    EXPECT_EQ(p.lines[2],
              "\x01"
              "CHRS: CP866 2");
    EXPECT_EQ(p.lines[3].substr(0, 8), "\x01TZUTC: ");
    EXPECT_EQ(p.lines[4], "Statistics of the day");
    EXPECT_EQ(p.lines[5], "... that was all");
    EXPECT_EQ(p.lines[6], "--- Fennick");
    EXPECT_EQ(p.lines[7].substr(0, 10), " * Origin:");
  }
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\n");
}

TEST_F(SquishPostE2eTest, ABaseMadeWithCapitalExtensionsStaysOneBase) {
  ASSERT_EQ(fennick(dir), 0);
  ASSERT_EQ(::rename(dir.file("msgbase/r50stat.sqd").c_str(), dir.file("msgbase/r50stat.SQD").c_str()), 0);
  ASSERT_EQ(::rename(dir.file("msgbase/r50stat.sqi").c_str(), dir.file("msgbase/r50stat.SQI").c_str()), 0);
  ASSERT_EQ(fennick(dir), 0);
  // A lower-case file here would mean the second run had started another base. This needs a file
  // system that tells case apart.
  EXPECT_FALSE(dir.exists("msgbase/r50stat.sqd"));
  EXPECT_FALSE(dir.exists("msgbase/r50stat.sqi"));
  EXPECT_EQ(messages().size(), 2u);
}

TEST_F(SquishPostE2eTest, ABaseWithoutItsIndexIsNotPostedIntoNorMadeAgain) {
  ASSERT_EQ(fennick(dir), 0);
  ASSERT_EQ(::unlink(dir.file("msgbase/r50stat.sqi").c_str()), 0);
  std::string data = dir.read("msgbase/r50stat.sqd");
  dir.write("echotoss.log", "");
  ASSERT_EQ(fennick(dir), 200);  // a run that finished with a failure
  EXPECT_EQ(dir.read("msgbase/r50stat.sqd"), data);
  EXPECT_FALSE(dir.exists("msgbase/r50stat.sqi"));
  EXPECT_EQ(dir.read("echotoss.log"), "");
  const std::string log = dir.read("fennick.log");
  EXPECT_NE(log.find("Unable to open/create msgbase msgbase/r50stat"), std::string::npos) << log;
  EXPECT_NE(log.find("   echo R50.STAT, base msgbase/r50stat: the base does not open (its error "),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace post
