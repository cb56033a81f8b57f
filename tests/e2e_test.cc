// End-to-end runs of the built program in a scratch directory: what the
// sysop sees on the console and finds in the log.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/posix_file_system.h"
#include "platform/testing/built_program.h"
#include "platform/testing/temp_dir.h"

namespace {

using platform::testing::runProgram;
using platform::testing::TempDir;
using Strings = std::vector<std::string>;

// Runs fennick in dir with the arguments, in the C locale with a code page
// 866 console (the program's own bytes); -1 when there is no binary to run.
int fennick(const TempDir& dir, const Strings& args, std::string* out, std::string* err = nullptr) {
  Strings argv = {platform::testing::builtProgram()};
  if (argv[0].empty()) return -1;
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(dir.path(), argv, out, err, {"LC_ALL=C", "LANG=C", "FENNICK_CHARSET=CP866"});
}

Strings splitLines(const std::string& text) {
  Strings lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// " DD.MM.YY HH:MM:SS " + text
bool stampedAs(const std::string& line, const std::string& text) {
  static const std::regex kStamp(R"( \d\d\.\d\d\.\d\d \d\d:\d\d:\d\d )");
  return line.size() == 19 + text.size() && std::regex_match(line.substr(0, 19), kStamp) &&
         line.substr(19) == text;
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::string kSeparator(79, '\xC4');
const std::string kLoading = "\x87\xA0\xA3\xE0\xE3\xA6\xA0\xA5\xAC \xAA\xAE\xAD\xE4\xA8\xA3...";

TEST(EndToEnd, HelpTextBytes) {
  TempDir dir;
  const std::string want =
      " -D<N1[/N2]>      - \xAF\xA5\xE0\xA8\xAE\xA4, \xA7\xA0 \xAA\xAE\xE2\xAE\xE0\xEB\xA9 "
      "\xA4\xA5\xAB\xA0\xE2\xEC \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3\n"
      " N1 \xAF\xAE\xAA\xA0\xA7\xEB\xA2\xA0\xA5\xE2, \xAD\xA0 \xE1\xAA\xAE\xAB\xEC\xAA\xAE \xA4\xAD\xA5\xA9 "
      "\xAD\xE3\xA6\xAD\xAE \xA2\xA5\xE0\xAD\xE3\xE2\xEC\xE1\xEF \xAD\xA0\xA7\xA0\xA4, \xE7\xE2\xAE\xA1\xEB\n"
      " \xAF\xAE\xAB\xE3\xE7\xA8\xE2\xEC \xA4\xA5\xAD\xEC \xAD\xA0\xE7\xA0\xAB\xA0 "
      "\xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8;\n"
      " N2 \xAF\xAE\xAA\xA0\xA7\xEB\xA2\xA0\xA5\xE2, \xAD\xA0 \xE1\xAA\xAE\xAB\xEC\xAA\xAE \xA4\xAD\xA5\xA9 "
      "\xAD\xE3\xA6\xAD\xAE \xA2\xA5\xE0\xAD\xE3\xE2\xEC\xE1\xEF \xAD\xA0\xA7\xA0\xA4, \xE7\xE2\xAE\xA1\xEB\n"
      " \xAF\xAE\xAB\xE3\xE7\xA8\xE2\xEC \xA4\xA5\xAD\xEC \xAA\xAE\xAD\xE6\xA0 "
      "\xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8;\n"
      " \x8D\xA0\xAF\xE0\xA8\xAC\xA5\xE0 -d2/0 \xA4\xA0\xE1\xE2 \xAF\xAE\xE1\xAB\xA5\xA4\xAD\xA8\xA5 "
      "\xA4\xA2\xA0 \xA4\xAD\xEF + \xE1\xA5\xA3\xAE\xA4\xAD\xEF\n"
      "\n"
      " -C<filename.ext> - \xA0\xAB\xEC\xE2\xA5\xE0\xAD\xA0\xE2\xA8\xA2\xAD\xAE\xA5 \xA8\xAC\xEF "
      "\xAA\xAE\xAD\xE4\xA8\xA3\xA0\n"
      " -S               - \xA2\xEB\xA2\xA5\xE1\xE2\xA8 \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3 \xA2 "
      "\xE4\xA0\xA9\xAB\n"
      " -P               - \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xAF\xAE\xAC\xA5\xE9\xA5\xAD\xA8\xA5 "
      "\xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8 \xA2 \xED\xE5\xA8\n"
      " -E<mask>         - \xAC\xA0\xE1\xAA\xA0 \xA4\xAB\xEF \xE4\xA0\xA9\xAB\xAE\xA2 \xE1 "
      "\xE2\xA8\xAA\xA0\xAC\xA8\n"
      " -O<filename.ext> - \xA8\xAC\xEF \xE4\xA0\xA9\xAB\xA0, \xA2 \xAA\xAE\xE2\xAE\xE0\xEB\xA9 "
      "\xA2\xEB\xA2\xAE\xA4\xA8\xE2\xEC \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3\n"
      " -R               \xC4 \xAE\xE2\xAC\xA5\xAD\xA8\xE2\xEC \xE1\xAA\xA0\xAD\xA8\xE0\xAE\xA2\xA0\xAD\xA8\xA5 TIC\n"
      " -K               \xC4 \xAF\xE0\xAE\xAF\xE3\xE0\xA6\xA8\xE2\xEC \xA8\xAD\xE4\xAE\xE0\xAC\xA0\xE6\xA8\xEE "
      "\xAE \xA4\xE3\xAF\xA0\xE5\n"
      " -L<n>            \xC4 \xAE\xE1\xE2\xA0\xA2\xA8\xE2\xEC \xA8\xAD\xE4\xAE\xE0\xAC\xA0\xE6\xA8\xEE "
      "\xA4\xAB\xEF \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8\n"
      "                    \xA7\xA0 \xAF\xAE\xE1\xAB\xA5\xA4\xAD\xA8\xA5 <n> \xA4\xAD\xA5\xA9\n"
      " -J               \xC4 \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xAF\xE0\xAE\xA2\xA5\xE0\xAA\xE3 "
      "\xAD\xA0 \xA4\xE3\xAF\xEB\n"
      " -F               \xC4 \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xE3\xA4\xA0\xAB\xA5\xAD\xA8\xA5 TIC\n"
      " -I               \xC4 \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xA2\xEB\xA2\xAE\xA4 \xAD\xA0 "
      "\xED\xAA\xE0\xA0\xAD \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8\n";
  for (const std::string arg : {"-h", "-H", "/?", "?"}) {
    SCOPED_TRACE(arg);
    std::string out;
    EXPECT_EQ(fennick(dir, {arg}, &out), 0);
    EXPECT_EQ(out, want);
  }
  // --help goes on with the options read before the configuration.
  std::string out;
  EXPECT_EQ(fennick(dir, {"--help"}, &out), 0);
  EXPECT_EQ(out.substr(0, want.size()), want);
  EXPECT_EQ(splitLines(out.substr(want.size())).size(), 7u) << out;
}

TEST(EndToEnd, TheConsoleSpeaksTheLocalesCharacterSet) {
  // The locale is found as the C library looks for it (LC_ALL, LC_CTYPE,
  // LANG); one that is not installed still says by its name what the
  // terminal speaks; the C locale gets UTF-8; FENNICK_CHARSET wins.
  const std::string utf8Line = " -R               \xE2\x94\x80 \xD0\xBE";
  const std::string cp866Line = " -R               \xC4 \xAE";
  const std::string koi8Line = " -R               \x80 \xCF";
  struct Case {
    Strings env;
    const std::string& line;
  };
  const Case cases[] = {
      {{"LC_ALL=C.UTF-8"}, utf8Line},
      {{"LC_ALL=xx_XX.UTF-8"}, utf8Line},
      {{"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.utf8"}, utf8Line},
      {{"LC_ALL=", "LC_CTYPE=xx_XX.UTF-8@euro", "LANG=C"}, utf8Line},
      {{"LC_ALL=", "LC_CTYPE=C", "LANG=xx_XX.KOI8-R"}, utf8Line},
      {{"LC_ALL=xx_XX.KOI8-R"}, koi8Line},
      {{"LC_ALL=C"}, utf8Line},
      {{"LC_ALL=POSIX"}, utf8Line},
      {{"LC_ALL=C", "FENNICK_CHARSET=CP866"}, cp866Line},
      {{"LC_ALL=C.UTF-8", "FENNICK_CHARSET=KOI8-R"}, koi8Line},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Strings env = {"FENNICK_CHARSET="};
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::string shown;
    for (const auto& kv : env) shown += kv + " ";
    SCOPED_TRACE(shown);
    std::string out;
    ASSERT_EQ(runProgram(dir.path(), {platform::testing::builtProgram(), "-h"}, &out, nullptr, env), 0);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

// Run outside ctest (no FENNICK_BIN), the tests fail and say why, even with
// a fennick on the PATH and in the working directory that would pass them.
TEST(EndToEnd, WithoutTheBuiltBinaryTheTestsFail) {
  if (std::getenv("FENNICK_E2E_SELF_RUN") != nullptr) return;
  TempDir dir;
  dir.write("fennick", "#!/bin/sh\necho 'Fennick {v4.5.Lnx.rc}'\n");
  ASSERT_EQ(::chmod(dir.file("fennick").c_str(), 0755), 0);
  std::string out;
  // A name without "=" takes the variable out of the child's environment.
  const int rc = runProgram(dir.path(), {"/proc/self/exe", "--gtest_filter=EndToEnd.Version"}, &out, nullptr,
                            {"FENNICK_BIN", "FENNICK_E2E_SELF_RUN=1", "PATH=" + dir.path()});
  EXPECT_NE(rc, 0) << out;
  EXPECT_NE(out.find("FENNICK_BIN is not set"), std::string::npos) << out;
}

TEST(EndToEnd, Version) {
  TempDir dir;
  std::string out;
  EXPECT_EQ(fennick(dir, {"--version"}, &out), 0);
  // The product line, then the package version and the commit of the build:
  // "fennick 4.5.0 (commit 0123456789ab)", "-dirty" after it for a tree
  // with changes, "unknown" outside a checkout.
  const std::string head = "Fennick {v4.5.Lnx.rc}\nfennick ";
  ASSERT_EQ(out.substr(0, head.size()), head) << out;
  std::string rest = out.substr(head.size());
  const std::string version = rest.substr(0, rest.find(' '));
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789.~+-"), std::string::npos) << version;
  rest = rest.substr(version.size());
  const std::string open = " (commit ";
  ASSERT_EQ(rest.substr(0, open.size()), open) << out;
  std::string commit = rest.substr(open.size());
  ASSERT_GE(commit.size(), 2u);
  EXPECT_EQ(commit.substr(commit.size() - 2), ")\n") << out;
  commit.resize(commit.size() - 2);
  if (commit.ends_with("-dirty")) commit.resize(commit.size() - 6);
  EXPECT_TRUE(commit == "unknown" ||
              (commit.size() == 12 && commit.find_first_not_of("0123456789abcdef") == std::string::npos))
      << commit;
}

TEST(EndToEnd, LogFramingAcrossTwoRuns) {
  TempDir dir;
  dir.write("fennick.cfg", "LOGFILE fennick.log\r\n");
  dir.write("stat.fk", "");  // an empty store: a report of nothing, and the run's closing lines
  std::string out1, out2;
  ASSERT_EQ(fennick(dir, {}, &out1), 0);
  ASSERT_EQ(fennick(dir, {}, &out2), 0);
  Strings log = splitLines(dir.read("fennick.log"));
  const std::size_t runLines = 7;  // start, separator, loading, period, store read, End.., empty
  ASSERT_EQ(log.size(), 1 + 2 * runLines) << dir.read("fennick.log");
  const char* product = "Fennick {v4.5.Lnx.rc}: started..";
  EXPECT_TRUE(stampedAs(log[0], " * Made new log file")) << log[0];
  for (std::size_t start : {std::size_t{1}, 1 + runLines}) {
    SCOPED_TRACE(start);
    EXPECT_TRUE(stampedAs(log[start], product)) << log[start];
    EXPECT_TRUE(stampedAs(log[start + 1], kSeparator));
    EXPECT_TRUE(stampedAs(log[start + 2], kLoading));
    EXPECT_TRUE(
        std::regex_match(log[start + 3].substr(19), std::regex(R"(\d\d\.\d\d\.\d{4} -> \d\d\.\d\d\.\d{4})")))
        << log[start + 3];
    EXPECT_TRUE(stampedAs(log[start + 5], "End.."));
    EXPECT_EQ(log[start + 6], "");
  }
  // The console showed every line the log file got.
  EXPECT_EQ(out1 + out2, dir.read("fennick.log"));
}

// LOGCHARSET UTF-8 before LOGFILE: the whole log in UTF-8, the console as
// the locale says. After LOGFILE the line changes nothing, and a warning with
// the file and line says so.
TEST(EndToEnd, LogCharsetMakesTheWholeLogUtf8) {
  TempDir dir;
  dir.write("stat.fk", "");
  dir.write("fennick.cfg", "LOGCHARSET UTF-8\nLOGFILE fennick.log\n");
  std::string out, err;
  ASSERT_EQ(fennick(dir, {}, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  const std::string log = dir.read("fennick.log");
  Strings lines = splitLines(log);
  ASSERT_EQ(lines.size(), 8u) << log;
  std::string separator;
  for (int i = 0; i < 79; ++i) separator += "\xE2\x94\x80";  // "─"
  EXPECT_TRUE(stampedAs(lines[2], separator)) << lines[2];
  EXPECT_TRUE(stampedAs(lines[3], "Загружаем конфиг...")) << lines[3];
  // Every line of it, as the console (code page 866 here) showed them.
  EXPECT_EQ(platform::cp866ToUtf8(out), log);

  dir.write("fennick.cfg", "LOGFILE fennick.log\nlogcharset utf-8\nLOGCHARSET KOI8\n");
  ASSERT_EQ(fennick(dir, {}, &out, &err), 0) << err;
  EXPECT_NE(err.find("fennick.cfg, line 2: LOGCHARSET after LOGFILE passed over; this run's log stays CP866"),
            std::string::npos)
      << err;
  EXPECT_NE(
      err.find("fennick.cfg, line 3: LOGCHARSET \"KOI8\" is neither CP866 nor UTF-8; the log stays CP866"),
      std::string::npos)
      << err;
  const std::string second = dir.read("fennick.log").substr(log.size());
  EXPECT_NE(second.find(std::string(kLoading)), std::string::npos) << second;
  EXPECT_EQ(second.find("\xE2\x94\x80"), std::string::npos) << second;
}

// --init writes the package's commented sample as the configuration file,
// never over one that is there; every key of it is one the program knows.
TEST(EndToEnd, InitWritesTheSampleOnceAndItReadsClean) {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string sample;
  {
    std::ifstream in(std::string(source) + "/packaging/fennick.cfg", std::ios::binary);
    sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(sample.empty());
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(fennick(dir, {"--init"}, &out, &err), 0) << err;
  EXPECT_EQ(dir.read("fennick.cfg"), sample);
  // "Пример настроек записан: fennick.cfg"
  EXPECT_EQ(
      out,
      "\x8F\xE0\xA8\xAC\xA5\xE0 \xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA \xA7\xA0\xAF\xA8\xE1\xA0\xAD: fennick.cfg\n");
  EXPECT_EQ(err, "");

  dir.write("fennick.cfg", "LOGFILE my.log\n");
  EXPECT_EQ(fennick(dir, {"--init"}, &out, &err), 200);
  EXPECT_EQ(dir.read("fennick.cfg"), "LOGFILE my.log\n");
  // "fennick.cfg уже есть: пример настроек не записан.."
  EXPECT_EQ(
      err,
      "fennick.cfg \xE3\xA6\xA5 \xA5\xE1\xE2\xEC: \xAF\xE0\xA8\xAC\xA5\xE0 \xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA "
      "\xAD\xA5 \xA7\xA0\xAF\xA8\xE1\xA0\xAD..\n");
  EXPECT_EQ(out, "");
  EXPECT_FALSE(dir.exists("my.log"));

  // -C names the file.
  ASSERT_EQ(fennick(dir, {"-Cnode.cfg", "--init"}, &out, &err), 0) << err;
  EXPECT_EQ(dir.read("node.cfg"), sample);
  // A run on it warns of no key (its directories are not here: other errors).
  fennick(dir, {"-Cnode.cfg", "-P"}, &out, &err);
  EXPECT_EQ(err.find("node.cfg, line "), std::string::npos) << err;
  EXPECT_NE(dir.read("fennick.log").find("Fennick {v4.5.Lnx.rc}: started.."), std::string::npos);
}

TEST(EndToEnd, CommandLineAgainstConfigurationOrder) {
  struct Case {
    std::string cfg;
    Strings args;
    std::string want;
  };
  const Case cases[] = {
      {"MAKEANNOUNCE Yes\nTICPATH in/\n", {"-P"}, "MAKEANNOUNCE No"},
      {"MAKEANNOUNCE No\nTICPATH in/\n", {"-P"}, "MAKEANNOUNCE Yes"},
      {"TICPATH in/\nMAKEANNOUNCE No\n", {"-P"}, "MAKEANNOUNCE No"},
      {"MAKEANNOUNCE No\n", {"-P", "-P"}, "MAKEANNOUNCE No"},
      {"MAKEANNOUNCE Yes\n", {"-p"}, "MAKEANNOUNCE No"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    TempDir dir;
    dir.write("fennick.cfg", c.cfg);
    Strings args = c.args;
    args.push_back("-R");
    args.push_back("--show-settings");
    std::string out;
    ASSERT_EQ(fennick(dir, args, &out), 0);
    Strings lines = splitLines(out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.want), lines.end()) << out;
  }
}

// Fills the stores of dir with one ticket's record and name: a first run
// with a configuration that only scans in/.
void prepareStores(const TempDir& dir) {
  platform::PosixFileSystem fs;
  ASSERT_EQ(fs.makeDir(dir.file("in")), 0);
  dir.write("in/a.tic", "Area TEST\r\nFrom 2:5020/1\r\nOrigin 2:5020/1\r\nFile a.zip\r\nSize 100\r\n");
  dir.write("fennick.cfg", "TICPATH in/\n");
  std::string out;
  ASSERT_EQ(fennick(dir, {}, &out), 0) << out;
  ASSERT_EQ(dir.read("stat.fk").size(), 552u);
  ASSERT_EQ(dir.read("dupes.fk").size(), 13u);
  dir.write("in/b.tic", "Area TEST\r\nFrom 2:5020/1\r\nSize 200\r\n");  // new for the next run
}

TEST(EndToEnd, MaintenanceJobsEndTheRunAtOnce) {
  // The log below TICPATH is opened only when the run goes past that line.
  const std::string cfg = "LOGFILE f.log\nTICPATH in/\nLOGFILE g.log\nTICPATH in/\n";
  struct Case {
    Strings args;
    bool dupesKept, closed, reported;
    int status;
  };
  const Case cases[] = {
      {{"-K", "-Lx", "-h"}, false, true, false, 0},  // what follows -K is never looked at
      {{"-L400", "-K"}, true, true, false, 0},       // nor what follows -L
      {{"-Lx", "-K"}, true, false, false, 200},      // a bad -L number: no closing line
      {{"-h", "-K"}, true, false, false, 0},
      {{"-R"}, true, true, true, 0},  // no scan of either line, the report is built
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    prepareStores(dir);
    const std::string stat = dir.read("stat.fk");
    dir.write("fennick.cfg", cfg);
    std::string out;
    ASSERT_EQ(fennick(dir, c.args, &out), c.status) << out;
    EXPECT_EQ(dir.exists("dupes.fk"), c.dupesKept) << out;
    EXPECT_EQ(dir.read("stat.fk"), stat) << out;  // no ticket was added
    std::string logs = dir.read("f.log");
    EXPECT_EQ(dir.exists("g.log"), c.reported);
    if (dir.exists("g.log")) logs += dir.read("g.log");
    EXPECT_EQ(countOf(logs, "End.."), c.closed ? 1u : 0u) << logs;
    EXPECT_EQ(out.find(" -> ") != std::string::npos, c.reported) << out;
  }
}

// The mistakes a sysop makes, as cron sees them: what reaches standard
// error, the exit status, and what the run changed. Each case starts from
// stores holding one ticket, a new ticket in the inbound and a template.
TEST(EndToEnd, MistakesReachStandardErrorAndTheExitStatus) {
  const std::string node = "LOGFILE f.log\nTICPATH in/\n";
  const std::string job = "TPLFILENAME t.tpl out.txt\n";
  // "Ошибка в параметре"
  const std::string badParameter = "\x8E\xE8\xA8\xA1\xAA\xA0 \xA2 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xA5 ";
  // "Неизвестный параметр \""
  const std::string unknown =
      "\x8D\xA5\xA8\xA7\xA2\xA5\xE1\xE2\xAD\xEB\xA9 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0 \"";
  struct Case {
    std::string what;
    std::string cfg;
    Strings args;
    int status;
    Strings stderrHas;  // texts standard error holds
    bool scanned;       // the new ticket went into the stores
    bool reported;      // out.txt was written
  };
  const Case cases[] = {
      {"all is well", node + job, {}, 0, {}, true, true},
      {"negative -L", node + job, {"-L-5"}, 200, {badParameter}, false, false},
      {"-L not a number", node + job, {"-L3x"}, 200, {badParameter}, false, false},
      {"-D not a number", node + job, {"-Dabc"}, 200, {"[err] " + badParameter}, false, false},
      {"-D end bound not a number", node + job, {"-D3/x"}, 200, {"[err] " + badParameter}, false, false},
      {"-D without a start", node + job, {"-D/3"}, 200, {"[err] " + badParameter}, false, false},
      {"-D start after the end", node + job, {"-D1/5"}, 200, {"[err] " + badParameter}, false, false},
      {"-D start in the future", node + job, {"-D-3"}, 200, {"[err] " + badParameter}, false, false},
      {"-D into tomorrow", node + job, {"-D0/-1"}, 0, {}, true, true},
      {"unknown option", node + job, {"-S", "-Ofile", "-X"}, 200, {unknown + "-X\""}, false, false},
      {"long option misspelt", node + job, {"-P", "--chek"}, 200, {unknown + "--chek\""}, false, false},
      {"a word after -K", node + job, {"-K", "junk"}, 200, {unknown + "junk\""}, false, false},
      {"inbound that cannot be read",
       "LOGFILE f.log\nTICPATH nosuch/\n" + job,
       {},
       200,
       {"nosuch/ (No such file or directory).."},
       false,
       true},
      {"configuration file misspelt",
       node + job,
       {"-Cfenick.cfg"},
       200,
       {"fenick.cfg (No such file or directory)"},
       false,
       false},
      {"template missing",
       node + "TPLFILENAME missing.tpl out.txt\n",
       {},
       200,
       // "Не могу прочитать шаблон missing.tpl"
       {"\x8D\xA5 \xAC\xAE\xA3\xE3 \xAF\xE0\xAE\xE7\xA8\xE2\xA0\xE2\xEC \xE8\xA0\xA1\xAB\xAE\xAD missing.tpl"},
       true,
       false},  // no result file is made from nothing
      {"TPLFILENAME without a result file",
       node + job + "TPLFILENAME t.tpl\n",
       {},
       200,
       {"TPLFILENAME t.tpl"},
       true,
       true},
      {"post into an echo the tosser does not know",
       node + job.substr(0, job.size() - 1) +
           " NO.SUCH\nMAKEANNOUNCE Yes\nAREADEFINECFG Hareas\nMSGIDSTATE msgid.state\n",
       {},
       200,
       {"[err] Unable to open/create msgbase , maybe you not define area file properly",
        "[err]    echo NO.SUCH, base (none): the echo is not defined in areas, or its line gives no base path"},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    prepareStores(dir);
    dir.write("fennick.cfg", c.cfg);
    dir.write("t.tpl", "@TOTALFILES\n");
    dir.write("areas", "EchoArea R50.STAT msgbase/r50 -b Msg\n");
    const std::string stat = dir.read("stat.fk");
    const std::string dupes = dir.read("dupes.fk");
    ASSERT_EQ(::unlink(dir.file("fennick.lock").c_str()), 0);  // the first run's
    std::string out, err;
    EXPECT_EQ(fennick(dir, c.args, &out, &err), c.status) << out << err;
    for (const std::string& text : c.stderrHas) EXPECT_NE(err.find(text), std::string::npos) << err;
    if (c.stderrHas.empty()) {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(out.find("[err]"), std::string::npos) << out;  // error lines go to standard error only
    EXPECT_EQ(dir.read("stat.fk") != stat, c.scanned);
    EXPECT_EQ(dir.read("dupes.fk") != dupes, c.scanned);
    EXPECT_EQ(dir.exists("out.txt"), c.reported);
    EXPECT_FALSE(dir.exists("msgbase"));
    EXPECT_FALSE(dir.exists("temp"));
    // A refused command line leaves not even the lock file or the log.
    if (!c.stderrHas.empty() && c.stderrHas[0].starts_with(unknown)) {
      EXPECT_FALSE(dir.exists("fennick.lock"));
      EXPECT_FALSE(dir.exists("f.log"));
      EXPECT_EQ(countOf(err, "\n"), 1u) << err;
    }
  }
}

// A report job whose result file is a file the run itself keeps is
// rejected, whichever line names that file, before or after the job, and
// however the result's path leads to it (a symbolic link, a linked
// directory, a hard link): the file keeps its bytes, the other jobs run,
// the status says so.
TEST(EndToEnd, AResultFileNeverOverwritesAFileTheRunKeeps) {
  // "Задание пропущено: файл результата "
  const std::string rejected =
      "[err] \x87\xA0\xA4\xA0\xAD\xA8\xA5 \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xAE: "
      "\xE4\xA0\xA9\xAB \xE0\xA5\xA7\xE3\xAB\xEC\xE2\xA0\xE2\xA0 ";
  struct Case {
    std::string kept;            // the file the job names
    std::string cfg;             // the configuration, the job among its lines
    std::string written = kept;  // the job's result file as its line spells it
    std::string link = "";  // made before the run: "s NAME TARGET" a symbolic link, "h NAME TARGET" a hard link
  };
  const std::string good = "TPLFILENAME t.tpl out.txt\n";
  const Case cases[] = {
      {"stat.fk", "TPLFILENAME t.tpl stat.fk\n"},
      {"dupes.fk", "TPLFILENAME t.tpl ./dupes.fk\n", "./dupes.fk"},
      {"temp", "TPLFILENAME t.tpl sub/../temp\n", "sub/../temp"},
      {"fennick.cfg", "TPLFILENAME t.tpl fennick.cfg\n"},
      {"fennick.lock", "TPLFILENAME t.tpl fennick.lock\n"},
      {"f.log", "TPLFILENAME t.tpl f.log\n"},
      {"g.log", "TPLFILENAME t.tpl g.log\nLOGFILE g.log\n"},               // the log of a later line
      {"u.tpl", "TPLFILENAME t.tpl u.tpl\nTPLFILENAME u.tpl out2.txt\n"},  // a later job's template
      {"echo.lst", "TPLFILENAME t.tpl echo.lst\nPATHTOECHOTOSSLOG echo.lst\n"},
      {"msgid.state", "TPLFILENAME t.tpl msgid.state\nMSGIDSTATE msgid.state\n"},
      {"stat.fk", "TPLFILENAME t.tpl out.lnk\n", "out.lnk", "s out.lnk stat.fk"},
      {"stat.fk", "TPLFILENAME t.tpl here/stat.fk\n", "here/stat.fk", "s here ."},
      {"stat.fk", "TPLFILENAME t.tpl up/../../stat.fk\n", "up/../../stat.fk", "s up sub/inner"},
      {"dupes.fk", "TPLFILENAME t.tpl hard.txt\n", "hard.txt", "h hard.txt dupes.fk"},
      {"f.log", "TPLFILENAME t.tpl log.lnk\n", "log.lnk", "s log.lnk f.log"},
      {"fennick.lock", "TPLFILENAME t.tpl here/fennick.lock\n", "here/fennick.lock", "s here ."},
      {"echo.lst", "TPLFILENAME t.tpl here/new.lst\nPATHTOECHOTOSSLOG new.lst\n", "here/new.lst", "s here ."},
      {"msgid.state", "TPLFILENAME t.tpl out.lnk\nMSGIDSTATE msgid.state\n", "out.lnk",
       "s out.lnk msgid.state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TempDir dir;
    prepareStores(dir);
    platform::PosixFileSystem fs;
    ASSERT_EQ(fs.makeDir(dir.file("sub")), 0);
    ASSERT_EQ(fs.makeDir(dir.file("sub/inner")), 0);
    dir.write("fennick.cfg", "LOGFILE f.log\n" + c.cfg + good);
    dir.write("t.tpl", "@TOTALFILES\n");
    dir.write("u.tpl", "@TOTALSIZE\n");
    dir.write("temp", "temp bytes");
    dir.write("g.log", "old log\n");
    dir.write("echo.lst", "R50.STAT\n");
    if (!c.link.empty()) {
      const std::string name = c.link.substr(2, c.link.find(' ', 2) - 2);
      const std::string target = c.link.substr(c.link.find(' ', 2) + 1);
      const int made = c.link[0] == 's' ? ::symlink(target.c_str(), dir.file(name).c_str())
                                        : ::link(dir.file(target).c_str(), dir.file(name).c_str());
      ASSERT_EQ(made, 0) << c.link;
    }
    const bool existed = dir.exists(c.kept);
    const std::string before = existed ? dir.read(c.kept) : "";
    std::string out, err;
    EXPECT_EQ(fennick(dir, {"-R"}, &out, &err), 200) << out << err;
    EXPECT_NE(err.find(rejected + c.written + " "), std::string::npos) << err;
    EXPECT_TRUE(dir.exists("out.txt"));  // the other jobs ran
    if (c.kept.ends_with(".log")) {      // appended to, never emptied under the log's position
      EXPECT_EQ(dir.read(c.kept).substr(0, before.size()), before);
      EXPECT_EQ(dir.read(c.kept).find('\0'), std::string::npos);
    } else if (!existed) {
      EXPECT_TRUE(!dir.exists(c.kept) || dir.read(c.kept).empty());
    } else {
      EXPECT_EQ(dir.read(c.kept), before);
    }
  }
}

TEST(EndToEnd, ConfigurationFileChosenByOption) {
  TempDir dir;
  dir.write("other.cfg", "SCREENLENGTH 42\n");
  dir.write("fennick.cfg", "SCREENLENGTH 7\n");
  std::string out;
  ASSERT_EQ(fennick(dir, {"-Cother.cfg", "--show-settings"}, &out), 0);
  EXPECT_NE(out.find("SCREENLENGTH 42\n"), std::string::npos) << out;
  ASSERT_EQ(fennick(dir, {"--show-settings"}, &out), 0);
  EXPECT_NE(out.find("SCREENLENGTH 7\n"), std::string::npos) << out;
}

TEST(EndToEnd, ShowSettingsListsTheLogFileAndThePostingKeys) {
  TempDir dir;
  dir.write("fennick.cfg", "LOGFILE f.log\nFROM Stat Robot\nSECTIONSIZE 100\nFROMADDR 2:5020/1\n");
  std::string out;
  ASSERT_EQ(fennick(dir, {"--show-settings", "-R"}, &out), 0);
  for (const char* line : {"LOGFILE f.log\n", "FROM Stat Robot\n", "SECTIONSIZE 100\n", "FROMADDR 2:5020/1\n",
                           "MAKEANNOUNCE No\n", "AREADEFINECFG \n", "-D 31/0\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
}

TEST(EndToEnd, BadInputGetsADefinedAnswer) {
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage += static_cast<char>((i * 7919 + 13) & 0xFF);
  struct Case {
    std::string name, cfg;
    int status;
  };
  const Case cases[] = {
      {"long lines", "TICEXT " + std::string(100000, 'x') + "\nLOGFILE f.log\n" + std::string(5000, ' ') + "\n",
       0},
      // A log whose name holds a NUL byte cannot be made: a failure.
      {"NUL bytes", std::string("LOGFILE f.log\0\nTICEXT \0\0\0\n\0\0\0\0", 28), 200},
      {"binary garbage", garbage, 0},
      // The TPLFILENAME line without files is rejected: a failure.
      {"numbers out of range",
       "SCREENLENGTH 99999999999999999999\nADDRESS 99999:-99999/70000.1e9\nUSECHAR \nTPLFILENAME\n", 200},
      {"log in a missing directory", "LOGFILE no/such/dir/f.log\nKILLTIC Yes\n", 200},
      {"only comments and lone CRs", ";x\r#y\r\\\\z\r\r\r", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("fennick.cfg", c.cfg);
    std::string out, err;
    EXPECT_EQ(fennick(dir, {"-D32767/-32768"}, &out, &err), c.status) << err;
    EXPECT_NE(out.find(" -> "), std::string::npos);  // the run reached its period line
  }
}

// Copies the example node as scripts/example.sh does: the files of
// examples/node and its inbound/, examples/areas as areas/ and
// examples/templates as templates/; the MSGID serials are recorded in the
// node's msgid.state, not the machine's.
void copyExampleNode(const TempDir& dir) {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  platform::PosixFileSystem fs;
  std::string examples = std::string(source) + "/examples/";
  auto copyDir = [&](const std::string& from, const std::string& to) {
    if (!to.empty()) {
      ASSERT_EQ(fs.makeDir(dir.file(to)), 0);
    }
    std::vector<platform::DirEntry> entries;
    ASSERT_EQ(fs.findFiles(examples + from + "*.*", platform::kAttrAny & ~platform::kAttrHidden, &entries), 0);
    for (const auto& e : entries) {
      if (e.attributes & platform::kAttrDirectory) continue;
      std::unique_ptr<platform::File> f;
      ASSERT_EQ(fs.open(examples + from + e.name, {platform::OpenMode::kRead, false}, &f), 0);
      std::string bytes(static_cast<std::size_t>(e.size), '\0');
      std::size_t got = 0;
      ASSERT_EQ(f->read(bytes.data(), bytes.size(), &got), 0);
      dir.write(to + e.name, bytes.substr(0, got));
    }
  };
  copyDir("node/", "");
  copyDir("node/inbound/", "inbound/");
  copyDir("areas/", "areas/");
  copyDir("templates/", "templates/");
  dir.write("fennick.cfg", dir.read("fennick.cfg") + "MSGIDSTATE msgid.state\n");
}

std::size_t messagesIn(const TempDir& dir, const std::string& sub) {
  platform::PosixFileSystem fs;
  std::vector<platform::DirEntry> entries;
  fs.findFiles(dir.file(sub) + "*.msg", platform::kAttrAny, &entries);
  return entries.size();
}

// Runs that post one right after the other never repeat a MSGID: a tosser
// drops a message whose MSGID it has seen as a dupe.
TEST(EndToEnd, BackToBackPostsNeverRepeatAMsgid) {
  TempDir dir;
  std::string tpl;
  for (int i = 0; i < 40; ++i) tpl += "Line " + std::to_string(i) + " of a report of several sections\n";
  dir.write("t.tpl", tpl);
  dir.write("fennick.cfg",
            "MAKEANNOUNCE Yes\nAREADEFINECFG Hareas\nSECTIONSIZE 100\nFROMADDR 2:5020/1\n"
            "MSGIDSTATE msgid.state\nTPLFILENAME t.tpl t.txt R50.STAT\nTICPATH in/\n");
  dir.write("areas", "EchoArea R50.STAT base -b Msg\n");
  platform::PosixFileSystem fs;
  ASSERT_EQ(fs.makeDir(dir.file("in")), 0);
  dir.write("in/a.tic", "Area TEST\r\nSize 1\r\n");
  std::string out;
  for (int run = 0; run < 3; ++run) ASSERT_EQ(fennick(dir, {}, &out), 0) << out;
  std::vector<platform::DirEntry> entries;
  ASSERT_EQ(fs.findFiles(dir.file("base/") + "*.msg", 0, &entries), 0);
  std::vector<std::string> ids;
  for (const auto& e : entries) {
    const std::string text = dir.read("base/" + e.name);
    const std::size_t at = text.find("\x01MSGID: ");
    ASSERT_NE(at, std::string::npos) << e.name;
    ids.push_back(text.substr(at, text.find('\r', at) - at));
  }
  ASSERT_GT(ids.size(), 30u);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a MSGID repeats";
}

// The message count of a Squish base's header.
uint32_t squishMessages(const TempDir& dir, const std::string& base) {
  std::string header = dir.read(base + ".sqd");
  if (header.size() < 8) return 0;
  uint32_t n = 0;
  for (int i = 7; i >= 4; --i) n = (n << 8) | static_cast<uint8_t>(header[static_cast<std::size_t>(i)]);
  return n;
}

// A record of MSGID serials that cannot be used costs one warning, on
// standard error and in the log, and the run posts everything with serials
// from the clock; one that holds no serial is written anew, and said so.
TEST(EndToEnd, AnUnusableMsgidStateIsWarnedOfOnceAndTheRunPosts) {
  struct Case {
    const char* name;
    std::string state;   // the MSGIDSTATE value
    std::string before;  // what msgid.state holds before the run ("-": nothing there)
    std::string logged;  // in the log and, for a warning, on standard error
    bool warning;
  };
  const Case cases[] = {
      {"directory missing", "no/such/msgid.state", "-",
       "MSGID state no/such/msgid.state cannot be used (No such file or directory): MSGIDs come from the clock, "
       "and the run waits past them before it ends",
       true},
      {"a directory", "msgid.state", "dir",
       "MSGID state msgid.state cannot be used (Is a directory): MSGIDs come from the clock, and the run waits "
       "past them before it ends",
       true},
      {"garbled", "msgid.state", "garbage\n",
       "MSGID state msgid.state held no serial: written anew from the clock", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copyExampleNode(dir);
    dir.write("fennick.cfg", dir.read("fennick.cfg") + "MSGIDSTATE " + c.state + "\n");
    platform::PosixFileSystem fs;
    if (c.before == "dir") {
      ASSERT_EQ(fs.makeDir(dir.file("msgid.state")), 0);
    } else if (c.before != "-") {
      dir.write("msgid.state", c.before);
    }
    std::string out, err;
    ASSERT_EQ(fennick(dir, {}, &out, &err), 0) << err;
    EXPECT_EQ(countOf(dir.read("fennick.log"), c.logged), 1u) << dir.read("fennick.log");
    EXPECT_EQ(countOf(err, c.logged), c.warning ? 1u : 0u) << err;
    EXPECT_EQ(countOf(err, "MSGID state"), c.warning ? 1u : 0u) << err;
    EXPECT_EQ(messagesIn(dir, "msgbase/r50stat/"), 1u);
    EXPECT_EQ(squishMessages(dir, "msgbase/squish/r50monthly"), 1u);
    if (!c.warning) {
      const std::string now = dir.read("msgid.state");
      EXPECT_TRUE(std::regex_match(now, std::regex("[0-9a-f]{8}\n"))) << now;
    }
  }
}

TEST(EndToEnd, ExampleNodeTwice) {
  TempDir dir;
  copyExampleNode(dir);
  const std::string analysing = "\x80\xAD\xA0\xAB\xA8\xA7\xA8\xE0\xE3\xEE ";
  std::string out;
  ASSERT_EQ(fennick(dir, {}, &out), 0) << out;
  EXPECT_EQ(countOf(out, analysing), 5u) << out;
  EXPECT_EQ(dir.read("stat.fk").size(), 5u * 552u);
  EXPECT_EQ(dir.read("dupes.fk").size(), 5u * 13u);
  EXPECT_NE(dir.read("daily.txt").find(" NASA "), std::string::npos) << dir.read("daily.txt");
  EXPECT_NE(dir.read("links.txt").find(" 2:5020/1042 "), std::string::npos) << dir.read("links.txt");
  EXPECT_NE(dir.read("monthly.txt").find("NASA"), std::string::npos) << dir.read("monthly.txt");
  EXPECT_EQ(messagesIn(dir, "msgbase/r50stat/"), 1u) << out;
  EXPECT_EQ(dir.read("msgbase/jam/r50links.jdx").size(), 8u) << out;  // one index record
  EXPECT_EQ(squishMessages(dir, "msgbase/squish/r50monthly"), 1u) << out;
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\nR50.LINKS\nR50.MONTHLY\n");
  // The second run passes over the tickets it has seen.
  ASSERT_EQ(fennick(dir, {}, &out), 0) << out;
  EXPECT_EQ(countOf(out, analysing), 0u) << out;
  EXPECT_EQ(dir.read("stat.fk").size(), 5u * 552u);
  EXPECT_EQ(countOf(dir.read("fennick.log"), "End.."), 2u);
  // The report is posted again; the echo is listed once.
  EXPECT_EQ(messagesIn(dir, "msgbase/r50stat/"), 2u) << out;
  EXPECT_EQ(dir.read("msgbase/jam/r50links.jdx").size(), 16u) << out;
  EXPECT_EQ(squishMessages(dir, "msgbase/squish/r50monthly"), 2u) << out;
  EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\nR50.LINKS\nR50.MONTHLY\n");
}

// Starts fennick in dir, in the C locale, with its standard output on the
// descriptor stdoutFd and, when stderrFd is one, its standard error there;
// every other descriptor of ours stays out of it (close-on-exec or closed
// by the caller). Gives the child's id.
pid_t startFennick(const TempDir& dir, const Strings& args, int stdoutFd, int stderrFd = -1) {
  Strings argv = {platform::testing::builtProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  char locale[] = "LC_ALL=C";
  char* env[] = {locale, nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(stdoutFd, 1);
    if (stderrFd >= 0) ::dup2(stderrFd, 2);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execve(cargs[0], cargs.data(), env);
    ::_exit(127);
  }
  return pid;
}

int exitStatusOf(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs fennick with its standard output on a pseudo-terminal (output bytes
// passed unchanged); gives the exit status and everything the terminal
// received, kNoTerminal where the machine has none.
constexpr int kNoTerminal = -1;
int fennickOnTerminal(const TempDir& dir, const Strings& args, std::string* out) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return kNoTerminal;
  const char* slaveName = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  int slave = slaveName != nullptr ? ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    ::close(master);
    return kNoTerminal;
  }
  termios mode{};
  ::tcgetattr(slave, &mode);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(slave, TCSANOW, &mode);
  pid_t pid = startFennick(dir, args, slave);
  ::close(slave);
  out->clear();
  char buf[4096];
  for (ssize_t got; (got = ::read(master, buf, sizeof buf)) > 0;)
    out->append(buf, static_cast<std::size_t>(got));
  ::close(master);
  return exitStatusOf(pid);
}

// Runs fennick with its standard output on the descriptor stdoutFd (closed
// here) and its standard error into *err; gives the exit status.
int fennickWithOutput(const TempDir& dir, int stdoutFd, std::string* err) {
  const std::string errFile = dir.file("stderr.txt");
  const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = startFennick(dir, {}, stdoutFd, errFd);
  ::close(stdoutFd);
  ::close(errFd);
  const int status = exitStatusOf(pid);
  *err = dir.read("stderr.txt");
  ::unlink(errFile.c_str());
  return status;
}

TEST(EndToEnd, TheTitleShowsThePostOnATerminalOnlyAndIsPutBack) {
  TempDir dir;
  copyExampleNode(dir);
  std::string out;
  int status = fennickOnTerminal(dir, {}, &out);
  if (status == kNoTerminal) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_EQ(status, 0) << out;
  const std::string save = "\033[22;0t", restore = "\033[23;0t";
  EXPECT_EQ(countOf(out, save), 1u) << out;
  std::size_t title = out.find("\033]0;R50.STAT - daily.txt - Fennick {v4.5.Lnx.rc}\007");
  ASSERT_NE(title, std::string::npos) << out;
  EXPECT_LT(out.find(save), title);
  // The saved title comes back as the very last output of the run.
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore) << out;
  EXPECT_EQ(countOf(out, restore), 1u);

  // Through a pipe no title sequence is written at all.
  dir.write("fennick.log", "");
  ASSERT_EQ(fennick(dir, {}, &out), 0);
  EXPECT_EQ(out.find('\033'), std::string::npos) << out;
  EXPECT_NE(out.find("End.."), std::string::npos);
}

// A console nobody reads (a closed pipe: `fennick | head`) or one that
// cannot be written (a full disk) stops nothing: the run does all its work,
// posts included. A closed pipe is the reader's choice; the lines lost on a
// full disk are told on standard error and by the status.
TEST(EndToEnd, AConsoleThatFailsStopsNothing) {
  struct Case {
    const char* name;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"closed pipe", 0, ""},
      {"/dev/full", 200,
       "Standard output could not be written (No space left on device): the run went on without it, its lines "
       "are in the log only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copyExampleNode(dir);
    int out = -1;
    if (c.status == 0) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      ::close(fds[0]);
      out = fds[1];
    } else {
      out = ::open(c.name, O_WRONLY);
      ASSERT_GE(out, 0);
    }
    std::string err;
    EXPECT_EQ(fennickWithOutput(dir, out, &err), c.status) << err;
    EXPECT_EQ(countOf(err, "Standard output"), c.err.empty() ? 0u : 1u) << err;
    EXPECT_TRUE(err.ends_with(c.err)) << err;
    EXPECT_EQ(dir.read("stat.fk").size(), 5u * 552u);
    EXPECT_EQ(dir.read("dupes.fk").size(), 5u * 13u);
    EXPECT_TRUE(dir.exists("daily.txt"));
    EXPECT_EQ(messagesIn(dir, "msgbase/r50stat/"), 1u);
    EXPECT_EQ(squishMessages(dir, "msgbase/squish/r50monthly"), 1u);
    EXPECT_EQ(dir.read("echotoss.log"), "R50.STAT\nR50.LINKS\nR50.MONTHLY\n");
    EXPECT_EQ(countOf(dir.read("fennick.log"), "End.."), 1u);
  }
}

TEST(EndToEnd, AnUnhandledIoFailureEndsTheRunWithItsErrorNumber) {
  struct Case {
    std::string name, cfg;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"statistics store is a directory", "LOGFILE f.log\nTICPATH in/\n", 21,
       "[err] Fatal error 21: open stat.fk: Is a directory"},
      {"log on a full disk", "LOGFILE /dev/full\n", 28,
       "[err] Fatal error 28: write log file: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("fennick.cfg", c.cfg);
    platform::PosixFileSystem fs;
    ASSERT_EQ(fs.makeDir(dir.file("in")), 0);
    dir.write("in/a.tic", "Area X\n");
    ASSERT_EQ(fs.makeDir(dir.file("stat.fk")), 0);
    std::string out, err;
    EXPECT_EQ(fennick(dir, {}, &out, &err), c.status);
    // The fatal line goes to standard error alone.
    Strings lines = splitLines(err);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find("Fatal error") != std::string::npos; }),
              1)
        << err;
    EXPECT_NE(err.find(c.message + "\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("Fatal error"), std::string::npos) << out;
  }
}

TEST(EndToEnd, MissingConfigurationAndUnavailableLog) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(fennick(dir, {"-Cnone.cfg"}, &out, &err), 200);
  Strings lines = splitLines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(" -> "), std::string::npos) << out;  // the period line comes first
  EXPECT_EQ(out.find("End.."), std::string::npos);             // no log: no closing line
  EXPECT_NE(err.find("none.cfg (No such file or directory)\n"), std::string::npos) << err;

  // The run goes on without its log, and its status tells cron so.
  dir.write("fennick.cfg", "LOGFILE no/such/dir/f.log\n");
  ASSERT_EQ(fennick(dir, {}, &out, &err), 200);
  EXPECT_NE(err.find(" ! I can't make log file!!!..\n"), std::string::npos) << err;
  EXPECT_EQ(out.find("End.."), std::string::npos);
  EXPECT_FALSE(dir.exists("no"));
}

// A configuration and a template written in a UTF-8 editor: the texts reach
// the report and the message as code page 866, the paths name the files as
// the file system spells them.
TEST(EndToEnd, Utf8ConfigurationAndTemplate) {
  TempDir dir;
  copyExampleNode(dir);
  dir.write("fennick.cfg",
            "\xEF\xBB\xBFLOGFILE fennick.log\n"
            "ADDRESS 2:5020/9999\n"
            "MAKEANNOUNCE Yes\n"
            "TPLFILENAME шаблон.tpl отчёт.txt R50.STAT\n"
            "FROMADDR 2:5020/9999\n"
            "FROM Иван Петров\n"
            "SUBJ Статистика\n"
            "ORIGIN Узел ▓ 5020\n"
            "USECHAR ▓░*·█\n"
            "AREADEFINECFG Hareas/config\n"
            "PATHTOECHOTOSSLOG echotoss.log\n"
            "MSGIDSTATE msgid.state\n"
            "TICPATH inbound/\n");
  dir.write("шаблон.tpl", "Файловые эхи\n#AREASIZE\n@AREA(12,L)|@GRAPH(4,L)|\n");
  std::string out;
  ASSERT_EQ(fennick(dir, {}, &out), 0) << out;
  const std::string report = dir.read("отчёт.txt");
  EXPECT_EQ(report.substr(0, report.find('\n')), "\x94\xA0\xA9\xAB\xAE\xA2\xEB\xA5 \xED\xE5\xA8") << report;
  EXPECT_NE(report.find("|\xB2\xB2\xB2\xB2|"), std::string::npos) << report;  // the top entry's bar
  ASSERT_EQ(messagesIn(dir, "msgbase/r50stat/"), 1u) << out;
  const std::string msg = dir.read("msgbase/r50stat/2.msg");
  const std::string ivan = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2";
  EXPECT_EQ(msg.substr(0, ivan.size() + 1), ivan + '\0');
  EXPECT_EQ(msg.substr(72, 11), std::string("\x91\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA0") + '\0');
  EXPECT_NE(msg.find(" * Origin: \x93\xA7\xA5\xAB \xB2 5020 (2:5020/9999)"), std::string::npos) << msg;
  // No UTF-8 lead byte of a Cyrillic letter left in the text (the binary
  // header's packed dates may hold that byte).
  constexpr std::size_t kMsgHeaderSize = 190;
  EXPECT_EQ(countOf(msg.substr(kMsgHeaderSize), "\xD0"), 0u);
}

}  // namespace
