#include "report/result_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "report/messages.h"
#include "platform/fatal_error.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/forwarding_file_system.h"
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
  addJob("missing.tpl", "empty.txt", "B");    // no template: no result file, no post
  addJob("t.tpl", "", "C");                   // no result file: not run
  addJob("t.tpl", "ok.txt", "D");
  config.makeAnnounce = true;
  config.showResult = true;
  generate();
  EXPECT_TRUE(logged(std::string(msg::kCannotCreate) + dir.file("no/such/dir/r.txt")));
  EXPECT_TRUE(logged(std::string(msg::kCannotReadTemplate) + dir.file("missing.tpl")));
  EXPECT_FALSE(dir.exists("empty.txt"));
  EXPECT_EQ(dir.read("ok.txt"), "3\n");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, "D");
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

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A result file is replaced only by a whole one: the new text is written
// under a hidden name beside it and renamed over it when complete. The new
// file keeps the old one's mode, a symbolic link is replaced at its target,
// and what a killed run left under the hidden name goes first.
TEST_F(ResultFilesTest, TheResultFileIsReplacedWhole) {
  dir.write("t.tpl", "@TOTALFILES\n");
  dir.write("r.txt", "old report\n");
  ASSERT_EQ(::chmod(dir.file("r.txt").c_str(), 0640), 0);
  dir.write("target.txt", "old target\n");
  ASSERT_EQ(::symlink("target.txt", dir.file("link.txt").c_str()), 0);
  // A killed run's leftovers, one of them a link to a file that is no business of the run.
  dir.write(".r.txt.fennick-new", "half a rep");
  dir.write("victim", "keep me\n");
  ASSERT_EQ(::symlink("victim", dir.file(".target.txt.fennick-new").c_str()), 0);
  dir.write("empty.tpl", "");
  dir.write("e.txt", "old\n");
  addJob("t.tpl", "r.txt", "R");
  addJob("t.tpl", "link.txt", "L");
  addJob("empty.tpl", "e.txt", "E");  // an empty template gives an empty file, posted
  config.makeAnnounce = true;
  generate();
  EXPECT_EQ(dir.read("r.txt"), "3\n");
  EXPECT_EQ(modeOf(dir.file("r.txt")) & 07777, 0640u);
  EXPECT_TRUE(S_ISLNK(modeOf(dir.file("link.txt"))));
  EXPECT_EQ(dir.read("target.txt"), "3\n");
  EXPECT_EQ(dir.read("e.txt"), "");
  EXPECT_EQ(dir.read("victim"), "keep me\n");
  EXPECT_EQ(replacementName(dir.file("r.txt")), dir.file(".r.txt.fennick-new"));
  for (const char* left : {".r.txt.fennick-new", ".target.txt.fennick-new", ".e.txt.fennick-new"})
    EXPECT_FALSE(dir.exists(left)) << left;
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[1].second, dir.file("link.txt"));
  EXPECT_EQ(console.errors(), "");
}

// A template that does not open, or a result file that is a directory,
// leaves the old file and posts nothing; the line says so and why.
TEST_F(ResultFilesTest, AJobThatFailsLeavesTheOldResultFile) {
  dir.write("r.txt", "old report\n");
  ASSERT_EQ(::mkdir(dir.file("d.txt").c_str(), 0755), 0);
  dir.write("t.tpl", "@TOTALFILES\n");
  addJob("missing.tpl", "r.txt", "R");
  addJob("t.tpl", "d.txt", "D");
  config.makeAnnounce = true;
  config.showResult = true;
  EXPECT_FALSE(generateReports(run, [&](std::string_view target, std::string_view) {
    posted.emplace_back(std::string(target), std::string());
  }));
  EXPECT_EQ(dir.read("r.txt"), "old report\n");
  EXPECT_TRUE(posted.empty());
  EXPECT_FALSE(logged("old report"));  // not echoed
  const std::string& err = console.errors();
  EXPECT_NE(err.find(std::string(msg::kCannotReadTemplate) + dir.file("missing.tpl")), std::string::npos);
  EXPECT_NE(err.find(std::string(msg::kKeptHead) + dir.file("r.txt") + msg::kKeptTail + "\n"),
            std::string::npos);
  EXPECT_NE(err.find(std::string(msg::kCannotCreate) + dir.file("d.txt") + " (Is a directory)\n"),
            std::string::npos)
      << err;
  EXPECT_FALSE(dir.exists(".r.txt.fennick-new"));
}

// Under every failing call of a job, in turn (the template's open, the
// new file's open, each write, the sync, the close, the rename, a full disk
// and a write torn half-way): the old result file keeps its bytes and its
// mode, no new file is left, nothing is posted, the job reports a failure
// (or, for the template's own read and close, the run ends).
TEST_F(ResultFilesTest, EveryFailingCallLeavesTheOldResultFile) {
  std::string tpl;
  for (int i = 0; i < 3000; ++i) tpl += "@TOTALFILES and a line long enough to need two writes\n";
  dir.write("t.tpl", tpl);
  using platform::testing::FsOp;
  struct Case {
    const char* what;
    FsOp op;
    int err;
    std::size_t torn;
  };
  const Case cases[] = {
      {"open", FsOp::kOpen, EACCES, 0},       {"write", FsOp::kWrite, EIO, 0},
      {"full disk", FsOp::kWrite, ENOSPC, 0}, {"torn write", FsOp::kWrite, ENOSPC, 1000},
      {"sync", FsOp::kSync, EIO, 0},          {"close", FsOp::kClose, EIO, 0},
      {"rename", FsOp::kRename, EXDEV, 0},
  };
  addJob("t.tpl", "r.txt", "R");
  config.makeAnnounce = true;
  for (const Case& c : cases) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(nth));
      dir.write("r.txt", "old report\n");
      ASSERT_EQ(::chmod(dir.file("r.txt").c_str(), 0604), 0);
      platform::testing::FaultyFileSystem faulty(fs);
      faulty.tearWrites(c.torn);
      faulty.failCall(c.op, nth, c.err);
      platform::Platform machine{faulty, clock, console};
      util::LogFile faultyLog{machine};
      ReportRun faultyRun{machine, faultyLog, config, period, stats, format};
      posted.clear();
      console.clear();
      bool done = false;
      bool fatal = false;  // a failing read or close of the template ends the run
      try {
        done = generateReports(faultyRun, [&](std::string_view target, std::string_view) {
          posted.emplace_back(std::string(target), std::string());
        });
      } catch (const platform::FatalError& e) {
        fatal = true;
        EXPECT_NE(e.detail.find("t.tpl"), std::string::npos) << e.detail;
      }
      EXPECT_FALSE(dir.exists(".r.txt.fennick-new"));
      if (faulty.calls(c.op) < nth) {  // every call of the job done: the file is replaced
        EXPECT_TRUE(done);
        EXPECT_EQ(dir.read("r.txt").substr(0, 6), "3 and ");
        EXPECT_EQ(modeOf(dir.file("r.txt")) & 07777, 0604u);
        EXPECT_EQ(posted.size(), 1u);
        EXPECT_GT(nth, 1);
        break;
      }
      EXPECT_FALSE(done);
      EXPECT_EQ(dir.read("r.txt"), "old report\n");
      EXPECT_EQ(modeOf(dir.file("r.txt")) & 07777, 0604u);
      EXPECT_TRUE(posted.empty());
      if (!fatal) {
        EXPECT_NE(console.errors().find(std::string(msg::kKeptHead) + dir.file("r.txt")), std::string::npos)
            << console.errors();
      }
    }
  }
}

// The old file's mode that cannot be given to the new one: the job fails
// like a failing write, before the old file is touched.
TEST_F(ResultFilesTest, AModeThatCannotBeCopiedLeavesTheOldResultFile) {
  struct NoModes : platform::testing::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    int copyMode(std::string_view, std::string_view) override { return EPERM; }
  } noModes(fs);
  platform::Platform machine{noModes, clock, console};
  util::LogFile noModesLog{machine};
  ReportRun noModesRun{machine, noModesLog, config, period, stats, format};
  dir.write("t.tpl", "@TOTALFILES\n");
  dir.write("r.txt", "old report\n");
  addJob("t.tpl", "r.txt", "R");
  addJob("t.tpl", "new.txt", "N");  // no old file: no mode to copy
  config.makeAnnounce = true;
  EXPECT_FALSE(generateReports(noModesRun, [&](std::string_view target, std::string_view) {
    posted.emplace_back(std::string(target), std::string());
  }));
  EXPECT_EQ(dir.read("r.txt"), "old report\n");
  EXPECT_FALSE(dir.exists(".r.txt.fennick-new"));
  EXPECT_EQ(dir.read("new.txt"), "3\n");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, "N");
  EXPECT_NE(console.errors().find(std::string(msg::kCannotWrite) + dir.file("r.txt") +
                                  " (Operation not permitted)\n"),
            std::string::npos)
      << console.errors();
}

}  // namespace
}  // namespace report
