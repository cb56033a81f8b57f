// Runs of the built program that post their report: the posting keys of
// fennick.cfg, the report job's target and the -P switch reach the post.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/built_program.h"
#include "platform/testing/temp_dir.h"
#include "post/testing/stored_msg.h"

namespace post {
namespace {

using platform::testing::TempDir;
using testing::bodyLines;
using testing::decode;

int fennick(const TempDir& dir, std::vector<std::string> args, std::string* err = nullptr) {
  const std::string bin = platform::testing::builtProgram();
  if (bin.empty()) return -1;
  args.insert(args.begin(), bin);
  std::string out;
  return platform::testing::runProgram(dir.path(), args, &out, err, {"LC_ALL=C", "LANG=C", "TZ=MSK-3"});
}

class PostE2eTest : public ::testing::Test {
 protected:
  PostE2eTest() {
    dir.write("fennick.cfg",
              "LOGFILE fennick.log\n"
              "MAKEANNOUNCE Yes\n"
              "TPLFILENAME report.tpl report.txt R50.STAT\n"
              "TPLFILENAME report.tpl unposted.txt\n"
              "FROMADDR 2:5020/9999\n"
              "fromaddr 2:5020/1\n"
              "subj File echo statistics\n"
              "TEARLINE Fennick\n"
              "AREADEFINECFG Hareas.cfg\n"
              "PATHTOECHOTOSSLOG echotoss.log\n"
              "MSGIDSTATE msgid.state\n"
              "TICPATH in/\n");
    dir.write("report.tpl", "Statistics of the day\n... that was all\n");
    dir.write("areas.cfg", "EchoArea R50.STAT msgbase/r50stat -b Msg -d \"Stats\"\n");
    platform::PosixFileSystem fs;
    fs.makeDir(dir.file("in"));
    dir.write("in/ap021221.tic",
              "Area NASA\r\nFile AP021221.ZIP\r\nOrigin 1:153/757\r\nFrom 2:5020/1042\r\n"
              "To 2:5020/9999\r\nSize 1830112\r\n");
  }

  TempDir dir;
};

TEST_F(PostE2eTest, TheReportIsPostedAndItsTagNoted) {
  ASSERT_EQ(fennick(dir, {}), 0);
  ASSERT_TRUE(dir.exists("msgbase/r50stat/2.msg")) << dir.read("fennick.log");
  auto m = decode("2.msg", dir.read("msgbase/r50stat/2.msg"));
  EXPECT_EQ(m.from + "|" + m.to + "|" + m.subject, "Sysop|All|File echo statistics");
  EXPECT_EQ((std::vector<int>{m.origNet, m.origNode, m.attr}), (std::vector<int>{5020, 9999, 0x0100}));
  auto lines = bodyLines(m.body);
  ASSERT_EQ(lines.size(), 8u);
  const std::string msgid = "\x01MSGID: 2:5020/9999 ";
  EXPECT_EQ(lines[0].substr(0, msgid.size()), msgid);
  EXPECT_EQ(lines[0].size(), msgid.size() + 8);
  EXPECT_EQ(lines[1], "\x01PID: KelpCode [3.1.LNX]");
  EXPECT_EQ(lines[2],
            "\x01"
            "CHRS: CP866 2");
  EXPECT_EQ(lines[3], "\x01TZUTC: 0300");  // the run's zone, TZ=MSK-3
  EXPECT_EQ(lines[4], "Statistics of the day");
  EXPECT_EQ(lines[5], "... that was all");
  EXPECT_EQ(lines[6], "--- Fennick");
  EXPECT_EQ(lines[7], " * Origin: Autoposted message (2:5020/9999)");
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\n");
  const std::string log = dir.read("fennick.log");
  EXPECT_NE(log.find(" -> Putting report.txt into R50.STAT [Stats]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    From Sysop [2:5020/9999]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    -> trying ...   - Ok...\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("unposted.txt into"), std::string::npos) << log;

  // -P turns posting off for one run; the next run posts again, the tag stays listed once.
  ASSERT_EQ(fennick(dir, {"-P"}), 0);
  EXPECT_FALSE(dir.exists("msgbase/r50stat/3.msg"));
  ASSERT_EQ(fennick(dir, {}), 0);
  EXPECT_TRUE(dir.exists("msgbase/r50stat/3.msg"));
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\n");
}

// Without FROMADDR the post comes from the node's first ADDRESS; without
// any address it goes out from 0:0/0 with a warning that cron sees and the
// log keeps, and the status stays 0.
TEST_F(PostE2eTest, WithoutFromAddrTheFirstAddressIsTheOrigin) {
  std::string cfg = dir.read("fennick.cfg");
  const std::string fromLines = "FROMADDR 2:5020/9999\nfromaddr 2:5020/1\n";
  cfg.erase(cfg.find(fromLines), fromLines.size());
  dir.write("fennick.cfg", cfg + "ADDRESS 2:5020/77\nADDRESS 2:5020/88\n");
  std::string err;
  ASSERT_EQ(fennick(dir, {}, &err), 0) << err;
  EXPECT_EQ(err.find("0:0/0"), std::string::npos) << err;
  auto lines = bodyLines(decode("2.msg", dir.read("msgbase/r50stat/2.msg")).body);
  EXPECT_EQ(lines.back(), " * Origin: Autoposted message (2:5020/77)");

  dir.write("fennick.cfg", cfg);
  ASSERT_EQ(fennick(dir, {}, &err), 0) << err;
  lines = bodyLines(decode("3.msg", dir.read("msgbase/r50stat/3.msg")).body);
  EXPECT_EQ(lines.back(), " * Origin: Autoposted message (0:0/0)");
  const std::string warning =
      "Area R50.STAT: the message goes out from 0:0/0; set FROMADDR or ADDRESS in the configuration\n";
  EXPECT_NE(err.find(warning), std::string::npos) << err;
  EXPECT_NE(dir.read("fennick.log").find(warning), std::string::npos);
}

}  // namespace
}  // namespace post
