/*
 * The tests drive generateReports over real files in a scratch directory and compare the result
 * files byte for byte. Each test writes its templates, queues jobs with addJob, sets switches in
 * config, and only then starts the run, since jobs and switches are read during it. A recording
 * callback stands in for posting, so a test can check which jobs reached that step and in what
 * order. Format settings and table order live in the run rather than in a job, so what one
 * template sets is still in force for the next.
 */
#include "report/result_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "report/messages.h"
#include "platform/testing/watchdog.h"
#include "report/testing/report_fixture.h"

namespace report {
namespace {

class ResultFilesTest : public testing::ReportFixture {
 protected:
  // Every test starts from the same figures: three files of 6144 bytes in all, in two areas (4096
  // and 2048) and over three links with one file each.
  ResultFilesTest() { collect(testing::smallStore()); }

  // An empty name stays empty instead of becoming a path in the directory, because a job is passed
  // over only when its outputFile is empty. Without a target the job is never posted.
  void addJob(std::string_view tpl, std::string_view out, std::string_view target = {}) {
    util::TemplateJob job;
    job.templateFile = tpl.empty() ? std::string() : dir.file(tpl);
    job.outputFile = out.empty() ? std::string() : dir.file(out);
    job.postTarget = target;
    config.templateJobs.push_back(job);
  }
  void generate() {
    generateReports(run, [&](std::string_view target, std::string_view file) {
      // The arguments are views, so copies are kept for the checks after the run.
      posted.emplace_back(std::string(target), std::string(file));
    });
  }
  std::vector<std::pair<std::string, std::string>> posted;
};

TEST_F(ResultFilesTest, JobsRunInOrderAndFormatsCarryOver) {
  dir.write("one.tpl", "; first job\n#DOTSTYLE ,\n#KBSIZE 1\n#REALDOTS 1\n@TOTALSIZE\n");
  dir.write("two.tpl", "Size @TOTALSIZE\r\n#AREAFILE\r\n@AREA(12,L)@SIZETOTAL\rend");
  addJob("one.tpl", "one.txt", "STAT.REPORT");
  addJob("two.tpl", "two.txt");
  config.makeAnnounce = true;
  generate();
  EXPECT_EQ(dir.read("one.txt"), "6144,0\n");
  // The comma and the single decimal come from one.tpl, as two.tpl sets no format. "R50.STAT" has
  // 8 characters, fewer than the width 12, so it stays whole and gets 4 blanks. A lone CR ends a
  // template line too, yet the output has LF throughout.
  EXPECT_EQ(dir.read("two.txt"), "Size 6144,0\nR50.STAT    4096,0\nSU.FILES    2048,0\nend\n");
  ASSERT_EQ(posted.size(), 1u);  // the second job names no target
  EXPECT_EQ(posted[0].first, "STAT.REPORT");
  EXPECT_EQ(posted[0].second, dir.file("one.txt"));
  EXPECT_TRUE(logged(std::string(msg::kGenerating) + dir.file("two.txt")));
}

TEST_F(ResultFilesTest, TableOrderCarriesOverToTheNextJob) {
  // The three links have one file each: sorting by files keeps the order
  // the first job's sort by size left (first seen: /10, /20, /1).
  dir.write("size.tpl", "#LINKSIZE\n@LINK\n");
  dir.write("files.tpl", "#LINKFILE\n@LINK\n");
  addJob("size.tpl", "size.txt");
  addJob("files.tpl", "files.txt");
  generate();
  EXPECT_EQ(dir.read("size.txt"), "2:5020/20\n2:5020/1\n2:5020/10\n");
  // Tables put back in first-seen order would give /10, /20, /1 here.
  EXPECT_EQ(dir.read("files.txt"), "2:5020/20\n2:5020/1\n2:5020/10\n");
}

TEST_F(ResultFilesTest, EchoShowsTheFileAsWritten) {
  dir.write("t.tpl", "#a\n%b\nx\\ny\n");
  addJob("t.tpl", "t.txt");
  config.showResult = true;
  generate();
  std::string file = dir.read("t.txt");
  // With a screen width of 20, centring "a" leaves a pad of 19, rounded up to 10 blanks on each
  // side, so that line is 21 long. Right alignment gives exactly 20.
  ASSERT_EQ(file, "          a          \n" + std::string(19, ' ') + "b\nx\x0A\x0Dy\n");
  std::string head = std::string(msg::kGenerating) + dir.file("t.txt") + "\n";
  std::size_t at = console.output().find(head);
  ASSERT_NE(at, std::string::npos);
  // The comparison runs to the end of the console output, so an extra line end after the echo
  // would fail it.
  EXPECT_EQ(console.output().substr(at + head.size()), file);
}

TEST_F(ResultFilesTest, EchoTurnedOffShowsNothing) {
  dir.write("t.tpl", "visible?\n");
  addJob("t.tpl", "t.txt");
  generate();
  EXPECT_EQ(dir.read("t.txt"), "visible?\n");
  EXPECT_FALSE(logged("visible?"));
}

TEST_F(ResultFilesTest, FailingJobsAreLoggedAndTheRestRun) {
  dir.write("t.tpl", "@TOTALFILES\n");
  addJob("t.tpl", "no/such/dir/r.txt", "A");  // cannot be created: skipped
  addJob("missing.tpl", "empty.txt", "B");    // no template: empty, still posted
  addJob("t.tpl", "", "C");                   // no result file: not run
  addJob("t.tpl", "ok.txt", "D");
  config.makeAnnounce = true;
  config.showResult = true;
  generate();
  EXPECT_TRUE(logged(std::string(msg::kCannotCreate) + dir.file("no/such/dir/r.txt")));
  EXPECT_TRUE(logged(std::string(msg::kCannotReadTemplate) + dir.file("missing.tpl")));
  EXPECT_EQ(dir.read("empty.txt"), "");
  EXPECT_EQ(dir.read("ok.txt"), "3\n");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, "B");
  EXPECT_EQ(posted[1].first, "D");
}

// A result file that is a FIFO or a device is not written (a FIFO would
// block the run once its buffer filled) nor posted; the next job runs.
TEST_F(ResultFilesTest, AResultFileThatIsNoRegularFileIsNotWritten) {
  dir.write("t.tpl", "@TOTALFILES\n");
  ASSERT_EQ(mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
  // A regression here would hang rather than fail, hence the watchdog, set before the run starts.
  platform::testing::Watchdog dog(10, "a result file that is a FIFO");
  addJob("t.tpl", "fifo.txt", "A");
  addJob("t.tpl", "ok.txt", "B");
  config.makeAnnounce = true;
  // Called directly because generate() drops the answer, which must be false after a failed open.
  EXPECT_FALSE(generateReports(run, [&](std::string_view target, std::string_view file) {
    posted.emplace_back(std::string(target), std::string(file));
  }));
  EXPECT_TRUE(logged(std::string(msg::kCannotCreate) + dir.file("fifo.txt")));
  EXPECT_EQ(dir.read("ok.txt"), "3\n");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, "B");
}

TEST_F(ResultFilesTest, PostingOffPostsNothing) {
  dir.write("t.tpl", "x\n");
  // The job names a target, so only the switch, left off, holds the post back.
  addJob("t.tpl", "t.txt", "STAT");
  generate();
  EXPECT_TRUE(posted.empty());
}

TEST_F(ResultFilesTest, LongTemplateLinesAreCutAt255) {
  std::string longLine;
  while (longLine.size() < 10000) longLine += "@TOTALFILES(9,L)xyz";
  // The cut drops "@LINK" from the pattern, but the section still writes one line for each of the
  // three links: 1 + 3 + 1 gives the five lines below.
  dir.write("t.tpl", longLine + "\n#LINKSIZE\n" + longLine + "@LINK(255,R)\ntail\n");
  addJob("t.tpl", "t.txt");
  generate();
  std::string out = dir.read("t.txt");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 255u);
  // Each 19-character piece becomes 12: "3" padded to 9, then "xyz".
  EXPECT_EQ(lines[0].substr(0, 24), "3        xyz3        xyz");
  EXPECT_EQ(lines[4], "tail");
}

TEST_F(ResultFilesTest, SecondJobReplacesTheSameFile) {
  dir.write("a.tpl", "first\n");
  dir.write("b.tpl", "second\n");
  addJob("a.tpl", "r.txt", "X");
  addJob("b.tpl", "r.txt", "X");
  config.makeAnnounce = true;
  std::vector<std::string> seen;
  generateReports(run, [&](std::string_view, std::string_view file) {
    // Read inside the callback, as the second job overwrites the file; this also shows that the
    // text is on disk before posting.
    seen.push_back(dir.read(file.substr(dir.path().size())));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"first\n", "second\n"}));
}

}  // namespace
}  // namespace report
