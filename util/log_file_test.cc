/*
 * Runs LogFile against a real temporary directory, a file system that can be told to fail, a fixed
 * clock and a console that records what it is sent. The tests compare exact bytes on both sides:
 * what logText reads back from disk and what the console captured. Console output() holds standard
 * output and standard error together in order, while errors() holds the error part alone, so a
 * line sent to either stream shows up in output(). Because the clock stands still unless a test
 * sets it, the stamps can be written out literally in the expected text.
 */
#include "util/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/fatal_error.h"
#include "platform/posix_file_system.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_dir.h"

namespace util {
namespace {

using platform::testing::FakeClock;

// The expected texts below repeat this name literally, in the start lines and in the title, so a
// change here has to be made there too.
constexpr const char* kProduct = "Fennick {v4.5.Lnx.rc}";

// Member order matters: fs_ wraps realFs_, and platform_ is built from fs_, clock_ and console_,
// so each must be declared before what uses it. A LogFile keeps a reference to platform_, so the
// logs live as locals of the test bodies and are gone before the fixture is.
class LogFileTest : public ::testing::Test {
 protected:
  // Day, month, hour, minute and second all have one digit, so every stamp also checks the zero
  // padding: 9, 7, 1 must come out as 09:07:01.
  LogFileTest() : clock_(FakeClock::at(2002, 3, 5, 9, 7, 1)) {}

  // Each call gives a LogFile with fresh state over the same disk, clock and console, which is how
  // a test plays a second run. The name is set before the caller can reach openLog, whose start
  // line prints it.
  std::unique_ptr<LogFile> makeLog() {
    auto log = std::make_unique<LogFile>(platform_);
    log->setProductName(kProduct);
    return log;
  }
  // Reads the file from disk at each call, so a test sees what has really been written, even while
  // a log is still open.
  std::string logText() { return dir_.read("fennick.log"); }

  platform::testing::TempDir dir_;
  platform::PosixFileSystem realFs_;
  platform::testing::FaultyFileSystem fs_{realFs_};
  FakeClock clock_;
  platform::testing::CaptureConsole console_;
  platform::Platform platform_{fs_, clock_, console_};
};

// A UTF-8 log holds every line in UTF-8, the fatal closing lines too; the
// console still gets the program's code page 866, which it converts itself.
TEST_F(LogFileTest, AUtf8LogIsUtf8Throughout) {
  auto log = makeLog();
  ASSERT_TRUE(log->setCharset(LogCharset::kUtf8));
  log->openLog(dir_.file("fennick.log"));
  log->logLine("\x8F\xE0\xA8\xA2\xA5\xE2 \xC4\xC4");  // "Привет ──"
  log->logOpenLine("\x80");                           // "А"
  // The line above is still open, so closeAfterFailure first writes a line end to the file. That
  // is why the expected text has the open letter on a line of its own.
  log->closeAfterFailure("\xEF");                     // "я"
  EXPECT_EQ(logText(),
            " 05.03.02 09:07:01  * Made new log file\n"
            " 05.03.02 09:07:01 Fennick {v4.5.Lnx.rc}: started..\n"
            " 05.03.02 09:07:01 Привет ──\n"
            " 05.03.02 09:07:01 А\n"
            " 05.03.02 09:07:01 [err] я\n"
            " 05.03.02 09:07:01 End..\n"
            "\n");
  EXPECT_NE(console_.output().find(" 05.03.02 09:07:01 \x8F\xE0\xA8\xA2\xA5\xE2 \xC4\xC4\n"),
            std::string::npos);
}

// One set for the run's whole log: once a log is named, the set stays, the
// next log included.
TEST_F(LogFileTest, TheCharsetIsFixedOnceALogIsOpened) {
  auto log = makeLog();
  EXPECT_TRUE(log->setCharset(LogCharset::kUtf8));
  EXPECT_TRUE(log->setCharset(LogCharset::kCp866));
  log->openLog(dir_.file("fennick.log"));
  EXPECT_FALSE(log->setCharset(LogCharset::kUtf8));
  EXPECT_TRUE(log->setCharset(LogCharset::kCp866));  // what is in force already
  // The first log is still open here: openLog closes it itself before it opens the second.
  log->openLog(dir_.file("second.log"));
  log->logLine("\x80");
  log->closeLog();
  EXPECT_EQ(log->charset(), LogCharset::kCp866);
  EXPECT_NE(dir_.read("second.log").find(" 05.03.02 09:07:01 \x80\n"), std::string::npos);
}

// The second openLog finds the file and opens it for appending, so the new-file line appears once
// while each run gets its own start line, "End.." and empty line.
TEST_F(LogFileTest, TwoRunsAppendWithOneNewFileLine) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  log->logLine("first");
  log->closeLog();
  EXPECT_FALSE(log->isOpen());
  clock_.set(FakeClock::at(2002, 3, 6, 10, 0, 0));
  log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  log->logError("second");
  log->closeLog();

  EXPECT_EQ(logText(),
            " 05.03.02 09:07:01  * Made new log file\n"
            " 05.03.02 09:07:01 Fennick {v4.5.Lnx.rc}: started..\n"
            " 05.03.02 09:07:01 first\n"
            " 05.03.02 09:07:01 End..\n"
            "\n"
            " 06.03.02 10:00:00 Fennick {v4.5.Lnx.rc}: started..\n"
            " 06.03.02 10:00:00 [err] second\n"
            " 06.03.02 10:00:00 End..\n"
            "\n");
  // The console saw every line the file got.
  EXPECT_EQ(console_.output(), logText());
}

// logBare adds no stamp, so its text continues the line that logOpenLine left without a line end.
TEST_F(LogFileTest, OpenLineAndBareMakeOneLine) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  log->logOpenLine("Posting...");
  log->logBare(" done");
  std::string text = logText();
  EXPECT_NE(text.find("\n 05.03.02 09:07:01 Posting... done\n"), std::string::npos) << text;
}

// The limit counts the stamp but not the line end: 19 stamp bytes leave room for 236 of the 250
// x's, and the line end makes 256. A bare line has no stamp and keeps 255 of its 300 y's.
TEST_F(LogFileTest, LinesAreCutAt255WithTheStamp) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  std::size_t before = logText().size();
  log->logLine(std::string(250, 'x'));
  std::string line = logText().substr(before);
  EXPECT_EQ(line.size(), 256u);  // 255 and the line end
  EXPECT_EQ(line.substr(0, 19), " 05.03.02 09:07:01 ");
  EXPECT_EQ(line.back(), '\n');
  before = logText().size();
  log->logBare(std::string(300, 'y'));
  EXPECT_EQ(logText().size() - before, 256u);
}

TEST_F(LogFileTest, ControlBytesOfOutsideNamesCannotForgeLinesOrDriveTheTerminal) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  console_.clear();
  log->logLine("A.TIC\n 05.03.02 09:07:01 forged\r\x1B]0;x\x07\tend");
  log->logOpenLine("open\n");
  log->logBare("bare\x01");
  log->logLine("RING\x07\x7F.TIC\x07");
  log->logError("del\x7F");
  const std::string want =
      " 05.03.02 09:07:01 A.TIC? 05.03.02 09:07:01 forged??]0;x?\tend\n"
      " 05.03.02 09:07:01 open?bare?\n"
      " 05.03.02 09:07:01 RING??.TIC?\n"
      " 05.03.02 09:07:01 [err] del?\n";
  EXPECT_EQ(console_.output(), want);
  EXPECT_NE(logText().find(want), std::string::npos);
}

TEST_F(LogFileTest, OnlyTheProgramsOwnAlarmsRing) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  console_.clear();
  log->logAlarm("Area configuration not setted!!!\x07");
  log->logAlarm("File \x07x.txt not found");  // a bell of a name from outside stays silent
  // The head takes 19 + 6 = 25 bytes, so 230 x's fill the line to 255. One x is then dropped to
  // make room for the bell, which puts the last x at index 253, the bell at 254 and the line end
  // at 255.
  log->logAlarm(std::string(260, 'x') + "\x07");
  const std::string out = console_.output();
  const std::string first =
      " 05.03.02 09:07:01 [err] Area configuration not setted!!!\x07\n"
      " 05.03.02 09:07:01 [err] File ?x.txt not found\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
  std::string last = out.substr(out.rfind(" 05.03.02"));
  EXPECT_EQ(last.size(), 256u);  // 255 and the line end; the bell kept at the cut
  EXPECT_EQ(last.substr(253), "x\x07\n");
  EXPECT_NE(logText().find(out), std::string::npos);
}

// Both logs hold the file open at the same time. Without append mode, "three" would be written
// where the first log's own position stood, right after "one", and would overwrite "two".
TEST_F(LogFileTest, TwoRunsWritingOneLogOverwriteNoLine) {
  auto first = makeLog();
  auto second = makeLog();
  first->openLog(dir_.file("fennick.log"));
  second->openLog(dir_.file("fennick.log"));
  first->logLine("one");
  second->logLine("two");
  first->logLine("three");
  EXPECT_EQ(logText(),
            " 05.03.02 09:07:01  * Made new log file\n"
            " 05.03.02 09:07:01 Fennick {v4.5.Lnx.rc}: started..\n"
            " 05.03.02 09:07:01 Fennick {v4.5.Lnx.rc}: started..\n"
            " 05.03.02 09:07:01 one\n"
            " 05.03.02 09:07:01 two\n"
            " 05.03.02 09:07:01 three\n");
}

TEST_F(LogFileTest, EveryLineIsInTheFileAtOnce) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  log->logLine("now");
  // Read while the log is still open.
  EXPECT_NE(logText().find(" now\n"), std::string::npos);
}

// The directory does not exist, so neither opening nor creating the file can work. The log then
// stays usable, with its lines going to the console alone.
TEST_F(LogFileTest, BeforeOpenAndUnavailableGoToTheConsoleOnly) {
  auto log = makeLog();
  log->logLine("early");
  EXPECT_EQ(console_.output(), " 05.03.02 09:07:01 early\n");
  log->openLog(dir_.file("no/such/dir/fennick.log"));
  EXPECT_TRUE(log->unavailable());
  EXPECT_NE(console_.output().find(" 05.03.02 09:07:01  ! I can't make log file!!!..\n"), std::string::npos);
  console_.clear();
  log->logLine("later");
  log->closeLog();  // writes nothing: no "End.."
  EXPECT_EQ(console_.output(), " 05.03.02 09:07:01 later\n");
}

// openLog tries to create a file only when stat does not find one. Here the file exists but its
// open fails, so creation, which could empty it, is not tried.
TEST_F(LogFileTest, AnExistingLogThatWillNotOpenIsNeverEmptied) {
  dir_.write("fennick.log", "old lines\n");
  fs_.failOpen("fennick.log", EACCES);
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  EXPECT_TRUE(log->unavailable());
  EXPECT_EQ(logText(), "old lines\n");
}

TEST_F(LogFileTest, ASecondOpenSwitchesFiles) {
  auto log = makeLog();
  log->openLog(dir_.file("a.log"));
  log->logLine("in a");
  log->openLog(dir_.file("b.log"));
  log->logLine("in b");
  log->closeLog();
  EXPECT_EQ(dir_.read("a.log").find("in b"), std::string::npos);
  EXPECT_NE(dir_.read("b.log").find("in b"), std::string::npos);
  EXPECT_NE(dir_.read("b.log").find("End.."), std::string::npos);
}

// emit writes to the console before it checks the result of the file write, so the line that
// failed to reach the file is still shown. The file stays open after the throw; closeAfterFailure
// ignores further write errors and releases it.
TEST_F(LogFileTest, AFailingWriteEndsTheRunAndReachesTheConsole) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  fs_.failWrite(1, ENOSPC, true);
  try {
    log->logLine("lost");
    FAIL() << "no FatalError";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.code, ENOSPC);
  }
  EXPECT_NE(console_.output().find(" lost\n"), std::string::npos);
  // Closing after the failure throws nothing and still shows the error line.
  log->closeAfterFailure("write failed");
  EXPECT_NE(console_.output().find("[err] write failed\n"), std::string::npos);
  EXPECT_FALSE(log->isOpen());
}

TEST_F(LogFileTest, CloseAfterFailureFramesTheRun) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  log->closeAfterFailure("Fatal error 5");
  std::string text = logText();
  EXPECT_NE(text.find(" 05.03.02 09:07:01 [err] Fatal error 5\n 05.03.02 09:07:01 End..\n\n"),
            std::string::npos)
      << text;
}

// The line end comes from two places: the console supplies its own when an error line follows an
// open line, and closeAfterFailure writes one to the file.
TEST_F(LogFileTest, TheFailureLineEndsAnOpenLineFirst) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  log->logOpenLine("   -> trying ... ");
  console_.clear();
  log->closeAfterFailure("Fatal error 5");
  const std::string want = "\n 05.03.02 09:07:01 [err] Fatal error 5\n 05.03.02 09:07:01 End..\n\n";
  EXPECT_EQ(console_.output(), want);
  std::string text = logText();
  ASSERT_GE(text.size(), want.size());
  // 17 is the length of the open text, so the comparison covers that text and everything after it
  // to the end of the file.
  EXPECT_EQ(text.substr(text.size() - want.size() - 17), "   -> trying ... " + want);
}

// On the console, error lines go to standard error and the rest to
// standard output; the file gets every line but warnings, unchanged.
TEST_F(LogFileTest, ErrorLinesGoToStandardError) {
  auto log = makeLog();
  log->logLine("before");
  log->openLog(dir_.file("no/such/dir/fennick.log"));
  // A successful open clears the unavailable state left by the failed one, so from here on lines
  // reach the file again.
  log->openLog(dir_.file("fennick.log"));
  console_.clear();
  log->logLine("line");
  log->logOpenLine("open ");
  log->logError("error");
  log->logBare("bare");
  log->logFailure("failure");
  log->warn("warning \x1B");
  log->closeAfterFailure("Fatal error 5");
  const std::string stamp = " 05.03.02 09:07:01 ";
  // "End.." and the empty line are missing here because closeAfterFailure sends them to standard
  // output; its error line alone goes to standard error.
  EXPECT_EQ(console_.errors(),
            stamp + "[err] error\n" + stamp + "failure\n" + "warning ?\n" + stamp + "[err] Fatal error 5\n");
  // Standard output: the open line ended before the error line.
  EXPECT_EQ(console_.output(), stamp + "line\n" + stamp + "open \n" + stamp + "[err] error\n" + "bare\n" +
                                   stamp + "failure\n" + "warning ?\n" + stamp + "[err] Fatal error 5\n" +
                                   stamp + "End..\n\n");
  const std::string text = logText();
  // In the file the error line follows "open " directly: logError adds no line end there, unlike
  // the console.
  EXPECT_NE(text.find(stamp + "line\n" + stamp + "open " + stamp + "[err] error\nbare\n" + stamp + "failure\n" +
                      stamp + "[err] Fatal error 5\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("warning"), std::string::npos);
}

TEST_F(LogFileTest, KeptOffStandardOutputOnlyErrorsReachTheConsole) {
  auto log = makeLog();
  log->keepOffStandardOutput();
  log->logLine("line");
  log->logBare("bare");
  log->logError("error");
  log->warn("warning");
  const std::string stamp = " 05.03.02 09:07:01 ";
  EXPECT_EQ(console_.errors(), stamp + "[err] error\nwarning\n");
  // Equal texts mean that nothing went to standard output, since output() would hold it as well.
  EXPECT_EQ(console_.output(), console_.errors());
}

TEST_F(LogFileTest, ALogFileThatCannotBeMadeIsSaidOnStandardError) {
  auto log = makeLog();
  log->openLog(dir_.file("no/such/dir/fennick.log"));
  EXPECT_EQ(console_.errors(), " 05.03.02 09:07:01  ! I can't make log file!!!..\n");
}

TEST_F(LogFileTest, TheFailureLineIsCutLikeEveryLine) {
  // Without a log file (console only) and with one.
  auto log = makeLog();
  // The stamp and "[err] " take 25 of the 255 characters, leaving 230 for the message. Without a
  // log file the closing "End.." is not written either.
  log->closeAfterFailure(std::string(300, 'e'));
  EXPECT_EQ(console_.output(), " 05.03.02 09:07:01 [err] " + std::string(255 - 25, 'e') + "\n");

  log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  std::size_t before = logText().size();
  log->closeAfterFailure(std::string(300, 'e'));
  EXPECT_EQ(logText().substr(before),
            " 05.03.02 09:07:01 [err] " + std::string(255 - 25, 'e') + "\n 05.03.02 09:07:01 End..\n\n");
}

TEST_F(LogFileTest, SetStatusTitleSetsATitleInCodePage1251Only) {
  auto log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  console_.clear();
  std::size_t before = logText().size();
  log->setStatusTitle("\x8F\xE0\xA8\xA2\xA5\xE2 \xC4");  // "Привет ─"
  ASSERT_EQ(console_.titles().size(), 1u);
  // The first dash is the box-drawing byte, shown as a plain "-" in the title; the second belongs
  // to the " - " put before the product name.
  EXPECT_EQ(console_.titles()[0], "\xCF\xF0\xE8\xE2\xE5\xF2 - - Fennick {v4.5.Lnx.rc}");
  EXPECT_EQ(console_.output(), "");
  EXPECT_EQ(logText().size(), before);
}

// Names from outside reach the failure line too (a ticket's file name in a
// fatal error): control bytes show as "?" there, in the file and on the
// console, with or without a log file.
TEST_F(LogFileTest, TheFailureLineFiltersControlBytes) {
  const std::string forged = "open \x1b[2Jevil\r\n 05.03.02 09:07:01 forged";
  const std::string shown = " 05.03.02 09:07:01 [err] open ?[2Jevil?? 05.03.02 09:07:01 forged\n";
  auto log = makeLog();
  log->closeAfterFailure(forged);
  EXPECT_EQ(console_.output(), shown);

  log = makeLog();
  log->openLog(dir_.file("fennick.log"));
  console_.clear();
  log->closeAfterFailure(forged);
  EXPECT_EQ(console_.output(), shown + " 05.03.02 09:07:01 End..\n\n");
  EXPECT_NE(logText().find(shown), std::string::npos);
  EXPECT_EQ(logText().find('\x1b'), std::string::npos);
}

// The old log's close is checked when the log is switched: its failure
// ends the run as every other log I/O failure does.
TEST_F(LogFileTest, AFailingCloseOfTheOldLogEndsTheRun) {
  auto log = makeLog();
  log->openLog(dir_.file("a.log"));
  fs_.failCall(platform::testing::FsOp::kClose, 1, EIO);
  try {
    log->openLog(dir_.file("b.log"));
    FAIL() << "no FatalError";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.code, EIO);
  }
  // openLog throws on the failed close before it touches the new path. It has already let go of
  // the old file by then, so closeAfterFailure below has only the console to write to.
  EXPECT_FALSE(dir_.exists("b.log"));
  log->closeAfterFailure("close failed");  // reaches the console, throws nothing
  EXPECT_NE(console_.output().find("[err] close failed\n"), std::string::npos);
}

// Every call the log makes to open, write and close its file fails in turn:
// the run ends with the error number (or the log is reported unavailable
// when it cannot be made), and the lines that did reach the file are whole.
TEST_F(LogFileTest, EveryFailingCallOfTheLogIsHandled) {
  using platform::testing::FsOp;
  const auto run = [&](LogFile& log) {
    log.openLog(dir_.file("fennick.log"));
    log.logLine("one");
    log.logOpenLine("two ");
    log.logBare("done");
    log.closeLog();
  };
  const FsOp ops[] = {FsOp::kOpen, FsOp::kSeek, FsOp::kWrite, FsOp::kClose};
  std::map<FsOp, int> calls;
  // With the file already there, openLog takes the appending path in the counting run, just as it
  // does in every failing run below, so the call numbers match.
  dir_.write("fennick.log", "old\n");
  fs_.resetCounts();
  run(*makeLog());
  for (FsOp op : ops) calls[op] = fs_.calls(op);
  // A count of zero would make the loop below skip that operation silently. The run writes six
  // times: the start line, "one", "two ", "done", "End.." and the empty line.
  EXPECT_GE(calls[FsOp::kWrite], 5);
  for (FsOp op : ops) {
    for (int nth = 1; nth <= calls[op]; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " call " + std::to_string(nth));
      dir_.write("fennick.log", "old\n");
      fs_.failCall(op, nth, ENOSPC);
      auto log = makeLog();
      bool ended = false;
      try {
        run(*log);
      } catch (const platform::FatalError& e) {
        ended = true;
        EXPECT_EQ(e.code, ENOSPC);
        log->closeAfterFailure("Fatal error");
      }
      fs_.heal();
      const std::string text = logText();
      // A failed seek throws nothing: openLog marks the log unavailable and the rest of the run
      // goes to the console. Failed writes and closes end in a FatalError.
      EXPECT_TRUE(ended || log->unavailable() || op == FsOp::kOpen) << text;
      EXPECT_EQ(text.substr(0, 4), "old\n");
      EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
      EXPECT_FALSE(log->isOpen());
    }
  }
}

}  // namespace
}  // namespace util
