// The order of a run: configuration lines, the command line applied at the
// first TICPATH line, maintenance jobs ending the run, the period line.
#include "app/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/config_reader.h"
#include "util/product.h"
#include "platform/posix_file_system.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/fatal_error.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/watchdog.h"
#include "util/run_end.h"
#include "util/text_util.h"

namespace app {
namespace {

using Strings = std::vector<std::string>;

class RunTest : public ::testing::Test {
 protected:
  // Steps that record their calls.
  RunSteps recordingSteps() {
    RunSteps s;
    s.initPosting = [this](RunContext&) { calls_.push_back("init"); };
    // A key of another part, which records the lines it is given.
    s.registerKeys = [this](RunContext&, util::ConfigKeys& keys) {
      keys.add(util::ConfigKey{.name = "SUBJ", .apply = [this](std::string_view line) -> util::KeyResult {
                                 postLines_.emplace_back(line);
                                 return std::nullopt;
                               }});
    };
    s.scanTics = [this](RunContext& ctx, std::string_view dir) {
      calls_.push_back("scan " + std::string(dir) + ctx.config.ticMask.str());
    };
    s.purgeDupes = [this](RunContext&) {
      calls_.push_back("purgeDupes");
      return util::RunEnd{};
    };
    s.purgeStats = [this](RunContext&, std::string_view arg) {
      calls_.push_back("purgeStats " + std::string(arg));
      return util::RunEnd{.closeLog = false, .exitStatus = 0};
    };
    s.buildReport = [this](RunContext&) {
      calls_.push_back("report");
      return util::RunEnd{};
    };
    s.showTables = [this](RunContext& ctx, const TablesRequest& request) {
      static constexpr const char* kForms[] = {"none", "text", "json"};
      calls_.push_back(std::string("tables ") + kForms[static_cast<int>(request.form)] + " " +
                       request.htmlFile + " " + util::formatDate(ctx.period.start).str());
    };
    return s;
  }

  // Runs with the configuration text in cfg (written as lines with LF) and
  // the arguments; -C naming the file goes first.
  int run(const Strings& cfgLines, const Strings& args, const RunSteps* steps = nullptr) {
    std::string text;
    for (const auto& l : cfgLines) text += l + "\n";
    return runBytes(text, args, steps);
  }
  int runBytes(const std::string& cfg, const Strings& args, const RunSteps* steps = nullptr) {
    dir_.write("fennick.cfg", cfg);
    // The -C goes in front, so a test that passes its own -C overrides this file.
    Strings all = {"-C" + dir_.file("fennick.cfg")};
    all.insert(all.end(), args.begin(), args.end());
    ctx_ = std::make_unique<RunContext>(platform_, all);
    RunSteps recording = recordingSteps();
    return runFennick(*ctx_, steps ? *steps : recording);
  }
  const util::MainConfig& config() const { return ctx_->config; }
  std::string out() const { return console_.output(); }

  platform::testing::TempDir dir_;
  platform::PosixFileSystem fs_;
  platform::testing::FakeClock clock_;  // 21.12.2002 12:00:00
  platform::testing::CaptureConsole console_;
  // Built from the three members above it, so it has to be declared after them.
  platform::Platform platform_{fs_, clock_, console_};
  std::unique_ptr<RunContext> ctx_;
  Strings calls_;
  Strings postLines_;
};

// A sample that could not be written whole is not left behind, and the run
// ends with the system's error.
TEST_F(RunTest, InitLeavesNoHalfWrittenSample) {
  for (platform::testing::FsOp op : {platform::testing::FsOp::kWrite, platform::testing::FsOp::kClose}) {
    SCOPED_TRACE(static_cast<int>(op));
    platform::testing::FaultyFileSystem faulty(fs_);
    faulty.failCall(op, 1, ENOSPC);
    platform::Platform machine{faulty, clock_, console_};
    RunContext ctx(machine, Strings{"-C" + dir_.file("node.cfg"), "--init"});
    try {
      runFennick(ctx, recordingSteps());
      ADD_FAILURE() << "the failed write went unnoticed";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(e.code, ENOSPC);
    }
    EXPECT_FALSE(dir_.exists("node.cfg"));
  }
}

TEST_F(RunTest, NormalRunWithoutTicPath) {
  // With no TICPATH line nothing applies the command line while the file is read; runFennick has
  // to do it afterwards, even for an empty argument list.
  EXPECT_EQ(run({"KILLTIC Yes"}, {}), 0);
  EXPECT_EQ(calls_, (Strings{"init", "report"}));
  EXPECT_TRUE(config().commandLineRead);
  // The default start is 31 days back: 21 December less 31 days is 20 November.
  EXPECT_EQ(out(), " 21.12.02 12:00:00 20.11.2002 -> 21.12.2002\n");
  EXPECT_EQ(ctx_->period.startDaysBack, 31);
}

TEST_F(RunTest, AConfigurationThatIsADeviceOrAFifoIsNotRead) {
  ASSERT_EQ(mkfifo(dir_.file("fifo.cfg").c_str(), 0600), 0);
  // Opening a FIFO that has no writer can block, and /dev/zero has no end, so a mistake here would
  // hang the test run instead of failing it.
  platform::testing::Watchdog dog(10, "a configuration that is a device or a FIFO");
  for (const std::string& cfg : {std::string("/dev/zero"), dir_.file("fifo.cfg")}) {
    SCOPED_TRACE(cfg);
    calls_.clear();
    console_.clear();
    ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + cfg});
    RunSteps steps = recordingSteps();
    // As for a configuration that is missing: the defaults, and a failure.
    EXPECT_EQ(runFennick(*ctx_, steps), util::kExitFailed);
    EXPECT_EQ(calls_, (Strings{"init", "report"}));
    EXPECT_NE(
        console_.errors().find(std::string(util::kOpenErrorHeader) + cfg + " (Operation not permitted)\n"),
        std::string::npos)
        << console_.errors();
  }
}

TEST_F(RunTest, OptionsSetTheirFields) {
  struct Case {
    Strings args;
    int16_t start, end;
    bool skipScan, announce, showResult, dupeCheck, killTic;
    std::string mask;
  };
  const Case cases[] = {
      {{}, 31, 0, false, false, false, true, false, "*.tic"},
      {{"-D7"}, 7, 0, false, false, false, true, false, "*.tic"},
      {{"-D14/7"}, 14, 7, false, false, false, true, false, "*.tic"},
      {{"-d2/0"}, 2, 0, false, false, false, true, false, "*.tic"},
      {{"-D 5/ 3"}, 5, 3, false, false, false, true, false, "*.tic"},
      {{"-D0/-1"}, 0, -1, false, false, false, true, false, "*.tic"},  // a period reaching into tomorrow
      {{"-D3/3"}, 3, 3, false, false, false, true, false, "*.tic"},
      {{"-r", "-P", "-i", "-J", "-f"}, 31, 0, true, true, true, false, true, "*.tic"},
      {{"-P", "-P", "-J", "-J"}, 31, 0, false, false, false, true, false, "*.tic"},
      {{"-e*.TIK"}, 31, 0, false, false, false, true, false, "*.TIK"},
      {{"-S", "-Ofile", "-s", "-Sx", "-o"}, 31, 0, false, false, false, true, false, "*.tic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    calls_.clear();
    ASSERT_EQ(run({}, c.args), 0);
    EXPECT_EQ(config().startDaysBack, c.start);
    EXPECT_EQ(config().endDaysBack, c.end);
    EXPECT_EQ(config().skipScan, c.skipScan);
    EXPECT_EQ(config().makeAnnounce, c.announce);
    EXPECT_EQ(config().showResult, c.showResult);
    EXPECT_EQ(config().dupeCheck, c.dupeCheck);
    EXPECT_EQ(config().killTic, c.killTic);
    EXPECT_EQ(config().ticMask.str(), c.mask);
    EXPECT_EQ(calls_.back(), "report");
  }
}

// A -D value that is refused ends the run where the command line is applied:
// nothing is scanned or reported, the log says why and is closed.
TEST_F(RunTest, ARefusedPeriodEndsTheRunAtOnce) {
  // The ways to be refused: text that is no number in either bound, an empty bound ("-D", "-D/3",
  // "-D7/"), a start below the end ("-D1/5", and "-D-3" against the default end 0), and a number
  // beyond 16 bits. "-D3/2/1" splits at the first slash, which leaves "2/1" as its second bound.
  for (const std::string arg :
       {"-Dabc", "-D3/x", "-D/3", "-D1/5", "-D-3", "-D", "-D7/", "-D99999", "-D3/2/1"}) {
    SCOPED_TRACE(arg);
    console_.clear();
    calls_.clear();
    // Removed at the end of each pass, so that the next argument starts without a log.
    const std::string logPath = dir_.file("f.log");
    // LOGFILE stands above TICPATH because the command line is applied at the TICPATH line; the
    // log must be open by then for the error to reach it.
    EXPECT_EQ(run({"LOGFILE " + logPath, "TICPATH /in/"}, {"-P", arg, "-R"}), util::kExitFailed);
    EXPECT_EQ(calls_, (Strings{"init"}));
    EXPECT_TRUE(config().makeAnnounce);  // arguments before it took effect
    EXPECT_FALSE(config().skipScan);     // arguments after it did not
    EXPECT_EQ(config().startDaysBack, 31);
    EXPECT_EQ(config().endDaysBack, 0);
    // "[err] Ошибка в параметре периода -D..." on standard error and in the log.
    const std::string line =
        "[err] \x8E\xE8\xA8\xA1\xAA\xA0 \xA2 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xA5 "
        "\xAF\xA5\xE0\xA8\xAE\xA4\xA0 " +
        arg + ":";
    EXPECT_NE(console_.errors().find(line), std::string::npos) << console_.errors();
    const std::string log = dir_.read("f.log");
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_NE(log.rfind("End..\n\n"), std::string::npos);
    ::unlink(logPath.c_str());
  }
}

// An argument that is no option of the program ends the run before the
// configuration is read: one line on standard error naming the first such
// argument, status 200, no lock file, no log, no step. -S and -O, which the
// summary lists, pass with any text after them.
TEST_F(RunTest, UnknownArgumentsEndTheRunBeforeAnythingIsDone) {
  // "Неизвестный параметр \"" ... "\": запуск отменён, ничего не сделано (список параметров: fennick --help)"
  const std::string head = "\x8D\xA5\xA8\xA7\xA2\xA5\xE1\xE2\xAD\xEB\xA9 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0 \"";
  const std::string tail =
      "\": \xA7\xA0\xAF\xE3\xE1\xAA \xAE\xE2\xAC\xA5\xAD\xF1\xAD, \xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 "
      "\xE1\xA4\xA5\xAB\xA0\xAD\xAE (\xE1\xAF\xA8\xE1\xAE\xAA \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xAE\xA2: "
      "fennick --help)\n";
  // "После --html нужно имя файла: запуск отменён, ничего не сделано"
  const std::string noFile =
      "\x8F\xAE\xE1\xAB\xA5 --html \xAD\xE3\xA6\xAD\xAE \xA8\xAC\xEF \xE4\xA0\xA9\xAB\xA0: "
      "\xA7\xA0\xAF\xE3\xE1\xAA \xAE\xE2\xAC\xA5\xAD\xF1\xAD, \xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 "
      "\xE1\xA4\xA5\xAB\xA0\xAD\xAE\n";
  // option + " в этой сборке нет: запуск отменён, ничего не сделано"
  const std::string notBuilt =
      " \xA2 \xED\xE2\xAE\xA9 \xE1\xA1\xAE\xE0\xAA\xA5 \xAD\xA5\xE2: \xA7\xA0\xAF\xE3\xE1\xAA "
      "\xAE\xE2\xAC\xA5\xAD\xF1\xAD, \xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 \xE1\xA4\xA5\xAB\xA0\xAD\xAE\n";
  struct Case {
    Strings args;
    std::string error;
  };
  const Case cases[] = {
      {{"x"}, head + "x" + tail},
      {{""}, head + tail},
      {{"-"}, head + "-" + tail},
      {{"+P"}, head + "+P" + tail},
      {{"--P"}, head + "--P" + tail},
      {{"-Q"}, head + "-Q" + tail},
      {{"/X"}, head + "/X" + tail},
      {{"-P", "--chek"}, head + "--chek" + tail},  // a mistyped long option never runs for real
      {{"--CHECK"}, head + "--CHECK" + tail},
      {{"-Rx"}, head + "-Rx" + tail},  // a flag takes no text
      {{"-Kjunk"}, head + "-Kjunk" + tail},
      {{"-K", "junk"}, head + "junk" + tail},  // refused although -K would end the run first
      {{"-h", "junk"}, head + "junk" + tail},
      {{"--version", "x\x1B[2J"}, head + "x?[2J" + tail},
      {{"--help=yes"}, head + "--help=yes" + tail},
      {{"--tables=xml"}, head + "--tables=xml" + tail},
      {{"--tables="}, head + "--tables=" + tail},
      {{"a", "b"}, head + "a" + tail},  // the first one only
      {{"--html"}, noFile},
      {{"--html", ""}, noFile},
      // Known, but not run by this build: refused as well.
      {{"--tables=json"}, "--tables" + notBuilt},
      {{"--html", "out.html"}, "--html" + notBuilt},
  };
  RunSteps steps = recordingSteps();
  steps.showTables = nullptr;  // a build without the figures
  steps.lockFile = dir_.file("fennick.lock");
  dir_.write("fennick.cfg", "LOGFILE " + dir_.file("f.log") + "\nTICPATH /in/\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    console_.clear();
    calls_.clear();
    Strings args = {"-C" + dir_.file("fennick.cfg")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ctx_ = std::make_unique<RunContext>(platform_, args);
    EXPECT_EQ(runFennick(*ctx_, steps), util::kExitFailed);
    EXPECT_EQ(console_.errors(), c.error);
    EXPECT_EQ(out(), c.error);  // standard error alone
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(dir_.exists("fennick.lock"));
    EXPECT_FALSE(dir_.exists("f.log"));
  }
}

// The value of a long option that takes the next argument is no option of
// its own, whatever it looks like.
TEST_F(RunTest, TheValueOfALongOptionIsNotAppliedAsAnOption) {
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"--html", "-P", "--show-settings", "-J"});
  EXPECT_TRUE(readEarlyArgs(ctx_->args, ctx_->config).refusal.empty());
  RunSteps steps = recordingSteps();
  EXPECT_EQ(parseCommandLine(*ctx_, steps), std::nullopt);
  EXPECT_FALSE(config().makeAnnounce);
  EXPECT_FALSE(config().dupeCheck);
}

TEST_F(RunTest, PeriodLineFollowsTheOptions) {
  run({}, {"-D14/7"});
  // The first number is the older day: 21 less 14 is the 7th, 21 less 7 is the 14th.
  EXPECT_EQ(out(), " 21.12.02 12:00:00 07.12.2002 -> 14.12.2002\n");
}

TEST_F(RunTest, HelpRequestsEndTheRun) {
  std::string help;
  for (std::string_view l : helpLines()) help += std::string(l) + "\n";
  for (const std::string arg : {"-H", "-h", "/?", "?", "-?", "/H", "?x"}) {
    SCOPED_TRACE(arg);
    console_.clear();
    calls_.clear();
    // The TICPATH line is there to show that help asked for at that point also stops the scan of
    // that very line.
    EXPECT_EQ(run({"TICPATH /in/"}, {arg, "-P"}), 0);
    // An exact match, so neither the three long options nor a period line may follow the summary.
    EXPECT_EQ(out(), help);
    EXPECT_EQ(calls_, (Strings{"init"}));  // no scan, no report
    EXPECT_FALSE(config().makeAnnounce);   // arguments after it are not applied
  }
}

// Standard output that cannot be written loses nothing else: the run does
// all its steps, one line on standard error tells of the loss, and the
// status says it; a pipe whose reader has gone is that reader's choice.
TEST_F(RunTest, AStandardOutputThatFailsEndsTheRunWithTheFailureStatus) {
  struct Case {
    int error;
    Strings args;
    int status;
  };
  const Case cases[] = {
      {ENOSPC, {}, util::kExitFailed}, {EIO, {"-h"}, util::kExitFailed}, {EPIPE, {}, 0}, {0, {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    console_.clear();
    console_.failOutput(c.error);
    calls_.clear();
    EXPECT_EQ(run({"TICPATH /in/"}, c.args), c.status);
    if (c.args.empty()) {
      EXPECT_EQ(calls_, (Strings{"init", "scan /in/*.tic", "report"}));
    }
    const bool told = c.error != 0 && c.error != EPIPE;
    EXPECT_EQ(console_.errors().find("Standard output could not be written (") == 0, told) << console_.errors();
    EXPECT_EQ(console_.errors().empty(), !told);
  }
  console_.failOutput(0);
}

TEST_F(RunTest, HelpTextBytes) {
  // An ASSERT, since the lines below index into the list and must not run on a shorter one.
  ASSERT_EQ(helpLines().size(), 19u);
  EXPECT_EQ(helpLines()[6], "");
  // Lines 1 to 12 use "-" before the description, 13 to 19 the box character.
  for (std::size_t i = 0; i < 19; ++i) {
    // Skips the lines without an option of their own: the explanation of -D at 1 to 5, the empty
    // line at 6 and the second line of -L at 15.
    if (i == 6 || i == 15 || (i >= 1 && i <= 5)) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(helpLines()[i][18], i < 12 ? '-' : '\xC4');
  }
  EXPECT_EQ(helpLines()[12],
            " -R               \xC4 \xAE\xE2\xAC\xA5\xAD\xA8\xE2\xEC "
            "\xE1\xAA\xA0\xAD\xA8\xE0\xAE\xA2\xA0\xAD\xA8\xA5 TIC");
}

TEST_F(RunTest, LongOptionsBeforeAnything) {
  dir_.write("log.cfg", "LOGFILE " + dir_.file("x.log") + "\n");
  std::string cfg = "-C" + dir_.file("log.cfg");
  ctx_ = std::make_unique<RunContext>(platform_, Strings{cfg, "--version", "--help"});
  RunSteps steps = recordingSteps();
  EXPECT_EQ(runFennick(*ctx_, steps), 0);
  EXPECT_EQ(out(), "Fennick {v4.5.Lnx.rc}\n" + std::string(util::buildLine()) + "\n");
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(dir_.exists("x.log"));

  console_.clear();
  ctx_ = std::make_unique<RunContext>(platform_, Strings{cfg, "--help"});
  EXPECT_EQ(runFennick(*ctx_, steps), 0);
  // The 19 lines of -h, then the long options.
  std::string help;
  for (std::string_view l : helpLines()) help += std::string(l) + "\n";
  ASSERT_EQ(out().substr(0, help.size()), help);
  EXPECT_EQ(out().substr(help.size()),
            " --help           - \xED\xE2\xAE\xE2 \xE1\xAF\xA8\xE1\xAE\xAA\n"
            " --version        - \xAD\xA0\xA7\xA2\xA0\xAD\xA8\xA5 \xA8 \xA2\xA5\xE0\xE1\xA8\xEF "
            "\xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xEB\n"
            " --show-settings  - \xAF\xAE\xAA\xA0\xA7\xA0\xE2\xEC \xA4\xA5\xA9\xE1\xE2\xA2\xE3\xEE\xE9\xA8\xA5 "
            "\xAD\xA0\xE1\xE2\xE0\xAE\xA9\xAA\xA8 \xAF\xA5\xE0\xA5\xA4 \xAE\xE2\xE7\xA5\xE2\xAE\xAC\n"
            " --check          - \xAF\xE0\xAE\xA2\xA5\xE0\xA8\xE2\xEC \xAD\xA0\xE1\xE2\xE0\xAE\xA9\xAA\xE3, "
            "\xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 \xAC\xA5\xAD\xEF\xEF\n"
            " --tables[=json]  - \xE2\xA0\xA1\xAB\xA8\xE6\xEB \xAF\xA5\xE0\xA8\xAE\xA4\xA0 \xAD\xA0 "
            "\xED\xAA\xE0\xA0\xAD: \xE2\xA5\xAA\xE1\xE2 \xA8\xAB\xA8 json\n"
            " --html <file>    - \xE1\xE2\xE0\xA0\xAD\xA8\xE6\xA0 \xAF\xA5\xE0\xA8\xAE\xA4\xA0 \xE1 "
            "\xA3\xE0\xA0\xE4\xA8\xAA\xA0\xAC\xA8 \xA2 \xE4\xA0\xA9\xAB\n"
            " --init           - \xA7\xA0\xAF\xA8\xE1\xA0\xE2\xEC \xAF\xE0\xA8\xAC\xA5\xE0 "
            "\xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA \xA2 fennick.cfg\n");
  EXPECT_FALSE(dir_.exists("x.log"));
}

// A check only asks about the run lock: it neither makes the lock file nor
// waits for another run that holds it, and reads on.
TEST_F(RunTest, ACheckOnlyAsksAboutTheRunLock) {
  RunSteps steps = recordingSteps();
  steps.lockFile = dir_.file("fennick.lock");
  struct Case {
    bool held;
    const char* said;
  };
  const Case cases[] = {
      {false, ": not there yet (a run makes it)\n"},
      {true, ": held by another run (a run now would wait for it); the check reads on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::unique_ptr<platform::FileLock> other;
    if (c.held) {
      ASSERT_EQ(0, fs_.tryLock(steps.lockFile, &other));
    }
    console_.clear();
    calls_.clear();
    dir_.write("fennick.cfg", "TICPATH /in/\n");
    ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + dir_.file("fennick.cfg"), "--check"});
    EXPECT_EQ(runFennick(*ctx_, steps), 0);
    EXPECT_TRUE(ctx_->check);
    EXPECT_EQ(ctx_->runLock, nullptr);
    EXPECT_NE(out().find("run lock " + steps.lockFile + c.said), std::string::npos) << out();
    EXPECT_EQ(calls_, (Strings{"init", "scan /in/*.tic", "report"}));
    EXPECT_EQ(dir_.exists("fennick.lock"), c.held);
    EXPECT_EQ(clock_.sleptMs(), 0);
  }
}

// One run at a time per working directory: a run whose lock another holder
// has waits for it up to 60 seconds (on the clock's pauses), then ends with
// status 201 and a line on standard error, having read and changed
// nothing; the long options that end the run at once need no lock.
TEST_F(RunTest, TheRunLockIsWaitedForThenTheRunGivesUp) {
  const std::string lockFile = dir_.file("fennick.lock");
  std::unique_ptr<platform::FileLock> other;
  ASSERT_EQ(fs_.tryLock(lockFile, &other), 0);
  RunSteps steps = recordingSteps();
  steps.lockFile = lockFile;
  const Strings cfg = {"LOGFILE " + dir_.file("f.log"), "TICPATH /a/"};

  for (const char* early : {"--version", "--help"}) {
    ctx_ = std::make_unique<RunContext>(platform_, Strings{early});
    EXPECT_EQ(runFennick(*ctx_, steps), 0) << early;
  }
  EXPECT_EQ(clock_.sleptMs(), 0);

  std::string text;
  for (const auto& l : cfg) text += l + "\n";
  dir_.write("fennick.cfg", text);
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + dir_.file("fennick.cfg")});
  EXPECT_EQ(runFennick(*ctx_, steps), util::kExitLocked);
  EXPECT_EQ(clock_.sleptMs(), 60000);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(dir_.exists("f.log"));
  // "Рабочий каталог занят другим запуском (" + lock + "): ждём, пока он закончит (до 60 секунд).."
  // after a second, then "...: ждали 60 секунд, выходим..", each stamped.
  const std::string busy =
      " 21.12.02 12:00:00 \x90\xA0\xA1\xAE\xE7\xA8\xA9 \xAA\xA0\xE2\xA0\xAB\xAE\xA3 \xA7\xA0\xAD\xEF\xE2 "
      "\xA4\xE0\xE3\xA3\xA8\xAC \xA7\xA0\xAF\xE3\xE1\xAA\xAE\xAC (" +
      lockFile + "): ";
  const std::string waiting =
      busy +
      "\xA6\xA4\xF1\xAC, \xAF\xAE\xAA\xA0 \xAE\xAD \xA7\xA0\xAA\xAE\xAD\xE7\xA8\xE2 (\xA4\xAE 60 "
      "\xE1\xA5\xAA\xE3\xAD\xA4)..\n";
  EXPECT_EQ(console_.errors(), waiting + busy +
                                   "\xA6\xA4\xA0\xAB\xA8 60 \xE1\xA5\xAA\xE3\xAD\xA4, "
                                   "\xA2\xEB\xE5\xAE\xA4\xA8\xAC..\n");

  // Freed while the run waits: the run takes it and goes on.
  console_.clear();
  const int before = clock_.sleptMs();
  clock_.onSleep([&](int slept) {
    if (slept - before >= 30000) other.reset();
  });
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + dir_.file("fennick.cfg")});
  EXPECT_EQ(runFennick(*ctx_, steps), 0) << console_.errors();
  EXPECT_EQ(calls_, (Strings{"init", "scan /a/*.tic", "report"}));
  EXPECT_EQ(console_.errors(), waiting);

  // Free within a second: not a word.
  console_.clear();
  ctx_.reset();
  ASSERT_EQ(fs_.tryLock(lockFile, &other), 0);
  const int later = clock_.sleptMs();
  clock_.onSleep([&](int slept) {
    if (slept - later >= 500) other.reset();
  });
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + dir_.file("fennick.cfg")});
  EXPECT_EQ(runFennick(*ctx_, steps), 0);
  EXPECT_EQ(console_.errors(), "");
  std::unique_ptr<platform::FileLock> again;
  EXPECT_EQ(fs_.tryLock(lockFile, &again), EWOULDBLOCK) << "the run holds its lock while its context lives";
  ctx_.reset();
  EXPECT_EQ(fs_.tryLock(lockFile, &again), 0);
}

TEST_F(RunTest, MaintenanceJobsEndTheRun) {
  // The command line is applied at the TICPATH line, so -K ends the run before that directory is
  // scanned, before the -P behind it is looked at and before the KILLTIC line is reached.
  EXPECT_EQ(run({"LOGFILE " + dir_.file("f.log"), "TICPATH /a/", "KILLTIC Yes"}, {"-K", "-P"}), 0);
  EXPECT_EQ(calls_, (Strings{"init", "purgeDupes"}));
  EXPECT_FALSE(config().makeAnnounce);
  EXPECT_FALSE(config().killTic);  // lines below TICPATH are not read
  EXPECT_NE(dir_.read("f.log").find("End.."), std::string::npos);

  calls_.clear();
  // Without TICPATH the options come after the whole file. The step receives the argument as
  // typed, with its small letter and the trailing "x", and interprets it itself.
  EXPECT_EQ(run({"LOGFILE " + dir_.file("g.log")}, {"-P", "-l30x"}), 0);
  EXPECT_EQ(calls_, (Strings{"init", "purgeStats -l30x"}));
  EXPECT_TRUE(config().makeAnnounce);
  EXPECT_EQ(dir_.read("g.log").find("End.."), std::string::npos);  // this job asked for no closing line
}

TEST_F(RunTest, MaintenanceOptionsWithoutTheirStepAreIgnored) {
  RunSteps steps = recordingSteps();
  steps.purgeDupes = nullptr;
  steps.purgeStats = nullptr;
  // Both keys fall through the option chain without ending the loop, so the -P behind them still
  // takes effect.
  EXPECT_EQ(run({}, {"-K", "-L5", "-P"}, &steps), 0);
  EXPECT_EQ(calls_, (Strings{"init", "report"}));
  EXPECT_TRUE(config().makeAnnounce);
}

TEST_F(RunTest, CommandLineAgainstConfigurationOrder) {
  struct Case {
    Strings cfg;
    bool announce;
  };
  // -P flips the value in force when the command line is applied. In the first row Yes is read,
  // then flipped to No at TICPATH. In the third the default is flipped to Yes first, and the line
  // below TICPATH then sets No. In the fifth there is no TICPATH, so the flip comes last.
  const Case cases[] = {
      {{"MAKEANNOUNCE Yes", "TICPATH /in/"}, false},
      {{"MAKEANNOUNCE No", "TICPATH /in/"}, true},
      {{"TICPATH /in/", "MAKEANNOUNCE No"}, false},
      {{"TICPATH /in/", "MAKEANNOUNCE Yes"}, true},
      {{"MAKEANNOUNCE Yes"}, false},  // no TICPATH: the command line comes after the file
      {{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg.empty() ? "(empty)" : c.cfg[0]);
    run(c.cfg, {"-P"});
    EXPECT_EQ(config().makeAnnounce, c.announce);
  }
}

TEST_F(RunTest, TicPathScansWithTheMaskInForce) {
  // The first TICPATH line applies -E before scanning, so /one/ is scanned with *.T. The TICEXT
  // line below it replaces the option's mask for the scans that follow. A directory named twice is
  // scanned twice.
  run({"TICPATH /one/", "TICEXT *.tik", "TICPATH /two/", "TICPATH /two/"}, {"-E*.T"});
  EXPECT_EQ(calls_, (Strings{"init", "scan /one/*.T", "scan /two/*.tik", "scan /two/*.tik", "report"}));

  calls_.clear();
  run({"TICPATH /one/", "TICPATH /two/"}, {"-R"});
  // -R is found while the first TICPATH line is being handled, so scanTicPath has to test skipScan
  // again after the command line; the second line is turned away at once.
  EXPECT_EQ(calls_, (Strings{"init", "report"}));
}

TEST_F(RunTest, MissingConfigurationKeepsTheDefaults) {
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + dir_.file("none.cfg"), "-D3"});
  RunSteps steps = recordingSteps();
  // The report still runs and succeeds; the status comes from ctx.failed, set when the file could
  // not be opened.
  EXPECT_EQ(runFennick(*ctx_, steps), util::kExitFailed);
  EXPECT_EQ(calls_, (Strings{"init", "report"}));
  // The command line is applied although no configuration line was read: 3 days before the 21st is
  // the 18th in the period line below.
  EXPECT_EQ(config().startDaysBack, 3);
  // "[err] Ошибка при открытии файла: <name> (<reason>)" on standard error.
  const std::string error = " 21.12.02 12:00:00 [err] " + std::string(util::kOpenErrorHeader) +
                            dir_.file("none.cfg") + " (No such file or directory)\n";
  EXPECT_EQ(console_.errors(), error);
  // The captured output holds the error line as well, ahead of the period line.
  EXPECT_EQ(out(), error + " 21.12.02 12:00:00 18.12.2002 -> 21.12.2002\n");
  // A directory as configuration is passed over the same way.
  console_.clear();
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"-C" + dir_.path()});
  EXPECT_EQ(runFennick(*ctx_, steps), util::kExitFailed);
  EXPECT_NE(console_.errors().find(dir_.path() + " ("), std::string::npos);
}

TEST_F(RunTest, TheLastConfigOptionWins) {
  dir_.write("b.cfg", "SCREENLENGTH 40\n");
  // The second option is spelt with a small letter and still counts as -C. The name "none" from
  // the first one is not tried.
  ctx_ = std::make_unique<RunContext>(platform_, Strings{"-Cnone", "-c" + dir_.file("b.cfg")});
  RunSteps steps = recordingSteps();
  runFennick(*ctx_, steps);
  EXPECT_EQ(config().screenLength, 40);
  EXPECT_EQ(config().configFileName.str(), dir_.file("b.cfg"));
}

// A line whose key nobody knows, or whose value does not read whole, is
// applied as it reads and named on standard error and in the log, with the
// file and the line; the status stays 0.
TEST_F(RunTest, UnknownKeysAndBadValuesAreNamed) {
  const int status = run({"LOGFILE " + dir_.file("x.log"), "KILTIC Yes", "", "; a comment", "KILLTIC",
                          "SCREENLENGTH 16k", "ADDRESS 2:5020/9999 ", "subj fine", "TICPATHS in/"},
                         {});
  EXPECT_EQ(status, 0);
  const std::string cfg = dir_.file("fennick.cfg");
  const std::string expected[] = {
      cfg + ", line 2: unknown key KILTIC passed over; did you mean KILLTIC",
      cfg + ", line 5: KILLTIC without a value passed over; it stays No",
      cfg + ", line 6: SCREENLENGTH \"16k\" is no number; it reads as 0",
      cfg + ", line 7: ADDRESS \"2:5020/9999 \" is no whole address; it reads as 2:5020/0",
      cfg + ", line 9: unknown key TICPATHS passed over; did you mean TICPATH",
  };
  const std::string log = dir_.read("x.log");
  for (const std::string& line : expected) {
    EXPECT_NE(console_.errors().find(line + "\n"), std::string::npos) << line << "\n" << console_.errors();
    EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(console_.errors().find("line 3"), std::string::npos);
  EXPECT_EQ(console_.errors().find("line 4"), std::string::npos);
  EXPECT_EQ(console_.errors().find("line 8"), std::string::npos);  // SUBJ is the other part's key
  EXPECT_EQ(config().screenLength, 0);
  EXPECT_TRUE(calls_.empty() || calls_[0] == "init");  // TICPATHS scanned nothing
}

TEST_F(RunTest, ConfigurationValueForms) {
  run({"; TICEXT a", "# TICEXT b", "\\\\ TICEXT c", "  ; TICEXT x", "SCREENLENGTH 120", "SKIPDUPECH No",
       "KILLTIC yes", "USECHAR ab", "ADDRESS 2:463/10.5@fidonet", "address 463/10", "TICEXT \"my *.tic\"",
       "SUBJ one", "; SUBJ two", "  subj three"},
      {});
  EXPECT_EQ(config().ticMask.str(), "my *.tic");
  EXPECT_EQ(config().screenLength, 120);
  EXPECT_FALSE(config().dupeCheck);
  EXPECT_TRUE(config().killTic);
  EXPECT_EQ(std::string(config().useChars.data(), 5), "ab*\xFA\xDB");  // short: the rest stays
  ASSERT_EQ(config().ownAddresses.size(), 2u);
  EXPECT_EQ(config().ownAddresses[0], (platform::FidoAddr{2, 463, 10, 5}));
  EXPECT_EQ(config().ownAddresses[1], (platform::FidoAddr{0, 463, 10, 0}));
  // A registered key gets its own lines, in any case, and no comment.
  EXPECT_EQ(postLines_, (Strings{"SUBJ one", "  subj three"}));

  postLines_.clear();
  run({"TICEXT", "SKIPDUPECH", "KILLTIC", "SCREENLENGTH", "SCREENLENGTH 99999999999", "TICEXT *.tic "}, {});
  EXPECT_EQ(config().ticMask.str(), "*.tic ");
  EXPECT_TRUE(config().dupeCheck);
  EXPECT_EQ(config().screenLength, 0);
  run({"TICEXT"}, {});
  EXPECT_EQ(config().ticMask.str(), "TICEXT");
}

TEST_F(RunTest, TemplateLines) {
  // The two good lines come first, the second with a post target of two words. A line with one
  // word after the key is refused because that word ends up as both template and result file; the
  // bare key is refused the same way. "t.tpl " with its trailing blank leaves an empty result file
  // instead.
  run({"LOGFILE " + dir_.file("f.log"), "TPLFILENAME daily.tpl daily.txt",
       "TPLFILENAME w.tpl w.txt R50.STAT extra", "TPLFILENAME only.tpl", "TPLFILENAME", "TPLFILENAME same same",
       "TPLFILENAME t.tpl ",
       // the template itself under another spelling of its path
       "TPLFILENAME t.tpl ./t.tpl", "TPLFILENAME sub/t.tpl sub/../sub//t.tpl",
       "TPLFILENAME sub\\t.tpl sub/t.tpl", "TPLFILENAME " + dir_.file("t.tpl") + " " + dir_.file("./t.tpl")},
      {});
  const auto& jobs = config().templateJobs;
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].templateFile.str(), "daily.tpl");
  EXPECT_EQ(jobs[0].outputFile.str(), "daily.txt");
  EXPECT_EQ(jobs[0].postTarget.str(), "");
  EXPECT_EQ(jobs[1].outputFile.str(), "w.txt");
  // Everything after the result file is the target, blanks included.
  EXPECT_EQ(jobs[1].postTarget.str(), "R50.STAT extra");
  std::string log = dir_.read("f.log");
  for (const std::string line : {"TPLFILENAME only.tpl\n", "TPLFILENAME\n", "TPLFILENAME same same\n",
                                 "TPLFILENAME t.tpl ./t.tpl\n", "TPLFILENAME sub\\t.tpl sub/t.tpl\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(log.find(std::string("[err] \x91\xE2\xE0\xAE\xAA\xA0 TPLFILENAME ")), std::string::npos);
    // The message ends with the line as written, which tells the refused lines apart in the log.
    EXPECT_NE(log.find(": " + line), std::string::npos);
  }
}

TEST_F(RunTest, CapacitiesHoldAndExtraLinesAreLogged) {
  Strings cfg = {"LOGFILE " + dir_.file("f.log")};
  // One address and two templates beyond their limits of 100 and 1024. Numbering from 0 makes the
  // last ones kept node 99 and t1023, so the surplus is dropped from the end and replaces nothing.
  for (int i = 0; i < 101; ++i) cfg.push_back("ADDRESS 2:463/" + std::to_string(i));
  for (int i = 0; i < 1026; ++i) cfg.push_back("TPLFILENAME t" + std::to_string(i) + " r" + std::to_string(i));
  run(cfg, {});
  EXPECT_EQ(config().ownAddresses.size(), 100u);
  EXPECT_EQ(config().ownAddresses.back().node, 99);
  EXPECT_EQ(config().templateJobs.size(), 1024u);
  EXPECT_EQ(config().templateJobs.back().templateFile.str(), "t1023");
  std::string log = dir_.read("f.log");
  EXPECT_NE(log.find("ADDRESS"), std::string::npos);
  // Accepted templates are not logged, so each hit is one refused line.
  std::size_t extraTemplates = 0;
  for (std::size_t at = log.find(" TPLFILENAME "); at != std::string::npos;
       at = log.find(" TPLFILENAME ", at + 1))
    ++extraTemplates;
  EXPECT_EQ(extraTemplates, 2u);
}

TEST_F(RunTest, LogFileLineFramesTheConfiguration) {
  run({"LOGFILE " + dir_.file("f.log")}, {});
  // Compared as a whole to fix the order: the opening lines with the product name, the separator,
  // the loading message, then the period and the closing line followed by an empty one.
  EXPECT_EQ(dir_.read("f.log"),
            " 21.12.02 12:00:00  * Made new log file\n"
            " 21.12.02 12:00:00 Fennick {v4.5.Lnx.rc}: started..\n"
            " 21.12.02 12:00:00 " +
                std::string(79, '\xC4') +
                "\n"
                " 21.12.02 12:00:00 \x87\xA0\xA3\xE0\xE3\xA6\xA0\xA5\xAC \xAA\xAE\xAD\xE4\xA8\xA3...\n"
                " 21.12.02 12:00:00 20.11.2002 -> 21.12.2002\n"
                " 21.12.02 12:00:00 End..\n"
                "\n");
}

TEST_F(RunTest, RawBytesNeverBreakTheReading) {
  // The key and its blank take 7 of the 255 characters a line can hold, which leaves 248 for the
  // mask.
  std::string longLine = "TICEXT " + std::string(300, 'm');
  // Mixes CR LF, a lone CR and LF as line ends. The length 13 is given because the literal holds a
  // zero byte, at which a plain C string would stop.
  std::string bytes = longLine + "\r\nKILLTIC Yes\rSCREENLENGTH 5\r\n" + std::string("TICPATH \0/x/\n", 13);
  // 37 is odd, so b * 37 + 11 passes through all 256 byte values once in scattered order, line
  // ends among them.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b * 37 + 11);
  bytes += "\nMAKEANNOUNCE Yes";  // last line without a line end
  EXPECT_EQ(runBytes(bytes, {}), 0);
  EXPECT_EQ(config().ticMask.size(), 248u);  // the line's first 255 characters
  EXPECT_TRUE(config().killTic);
  EXPECT_EQ(config().screenLength, 5);
  EXPECT_TRUE(config().makeAnnounce);
  // The zero byte in the directory name reaches the step intact: 9 characters are "scan ", the
  // zero byte and "/x/".
  EXPECT_EQ(calls_[1], std::string("scan \0/x/", 9) + std::string(248, 'm'));
}

TEST_F(RunTest, ShowSettingsPrintsWhatTheReportWillUse) {
  // MAKEANNOUNCE is Yes in the file and flipped by -P at the TICPATH line, so the listing has to
  // show No, the value after both.
  run({"MAKEANNOUNCE Yes", "TICPATH /in/", "ADDRESS 2:463/10", "TPLFILENAME a b c"}, {"-P", "--show-settings"});
  std::string o = out();
  EXPECT_NE(o.find("MAKEANNOUNCE No\n"), std::string::npos) << o;
  EXPECT_NE(o.find("ADDRESS 2:463/10\n"), std::string::npos);
  EXPECT_NE(o.find("TPLFILENAME a b c\n"), std::string::npos);
  EXPECT_NE(o.find("-D 31/0\n"), std::string::npos);
  // The listing comes before the period line, and the run goes on after it.
  EXPECT_LT(o.find("MAKEANNOUNCE"), o.find("20.11.2002 -> 21.12.2002"));
}

// --tables and --html read the configuration and the command line for their
// settings only: no log is opened, no directory scanned, no maintenance job
// or report run, no run lock taken, nothing on standard output but what
// the tables step writes.
TEST_F(RunTest, FiguresRunsReadTheSettingsAndActOnNothing) {
  RunSteps steps = recordingSteps();
  steps.lockFile = dir_.file("fennick.lock");
  const Strings cfg = {"ADDRESS 2:5020/1",  "LOGFILE " + dir_.file("f.log"), "TICPATH " + dir_.file("in/"),
                       "SUBJ posting line", "TICPATH " + dir_.file("in2/"),  "HTMLFILE cfg.html"};
  struct Case {
    Strings args;
    std::string call;
  };
  const Case cases[] = {
      {{"--tables", "-D7"}, "tables text  14.12.2002"},
      {{"--tables=json", "-K", "-L3"}, "tables json  20.11.2002"},
      {{"--tables=text", "--html", dir_.file("p.html"), "-D3/1"},
       "tables text " + dir_.file("p.html") + " 18.12.2002"},
      {{"--html", dir_.file("q.html")}, "tables none " + dir_.file("q.html") + " 20.11.2002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    calls_.clear();
    postLines_.clear();
    console_.clear();
    EXPECT_EQ(run(cfg, c.args, &steps), 0);
    EXPECT_EQ(calls_, (Strings{"init", c.call}));
    EXPECT_EQ(postLines_, (Strings{"SUBJ posting line"}));  // the other parts' keys are read too
    EXPECT_EQ(config().ownAddresses.size(), 1u);
    EXPECT_EQ(config().logFile.str(), dir_.file("f.log"));
    EXPECT_EQ(out(), "");
    EXPECT_FALSE(dir_.exists("f.log"));
    EXPECT_FALSE(dir_.exists("fennick.lock"));
  }
}

// The file after --html is no option of its own, whatever it looks like.
TEST_F(RunTest, TheFileAfterHtmlIsNoOption) {
  EXPECT_EQ(run({}, {"--html", "-R"}), 0);
  EXPECT_EQ(calls_, (Strings{"init", "tables none -R 20.11.2002"}));
  EXPECT_EQ(console_.errors(), "");
}

// The page is never written over a file the run keeps, and no result file
// over the page.
TEST_F(RunTest, ThePageAndTheKeptFilesStayApart) {
  RunSteps steps = recordingSteps();
  steps.keptFiles = [this](RunContext&) { return Strings{dir_.file("stat.fk")}; };
  EXPECT_EQ(run({}, {"--html", dir_.file("stat.fk")}, &steps), util::kExitFailed);
  EXPECT_EQ(calls_, (Strings{"init"}));
  // "Страница пропущена: файл "
  EXPECT_NE(console_.errors().find("\x91\xE2\xE0\xA0\xAD\xA8\xE6\xA0 \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xA0: "
                                   "\xE4\xA0\xA9\xAB " +
                                   dir_.file("stat.fk")),
            std::string::npos);

  calls_.clear();
  EXPECT_EQ(run({"HTMLFILE " + dir_.file("page.html"), "TPLFILENAME a.tpl " + dir_.file("page.html"),
                 "TPLFILENAME b.tpl b.txt"},
                {}, &steps),
            util::kExitFailed);
  EXPECT_EQ(config().htmlFile.str(), dir_.file("page.html"));
  ASSERT_EQ(config().templateJobs.size(), 1u);
  EXPECT_EQ(config().templateJobs[0].outputFile.str(), "b.txt");

  // Nor through a symbolic link to a kept file.
  ASSERT_EQ(::symlink(dir_.file("stat.fk").c_str(), dir_.file("link.html").c_str()), 0);
  calls_.clear();
  EXPECT_EQ(run({}, {"--html", dir_.file("link.html")}, &steps), util::kExitFailed);
  EXPECT_EQ(calls_, (Strings{"init"}));
  EXPECT_EQ(run({"TPLFILENAME a.tpl " + dir_.file("link.html")}, {}, &steps), util::kExitFailed);
  EXPECT_TRUE(config().templateJobs.empty());

  calls_.clear();
  EXPECT_EQ(run({"HTMLFILE " + dir_.file("stat.fk")}, {}, &steps), util::kExitFailed);
  EXPECT_EQ(config().htmlFile.str(), "");
  EXPECT_EQ(calls_, (Strings{"init", "report"}));
}

}  // namespace
}  // namespace app
