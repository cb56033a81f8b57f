// --check on the example node: the built program reads the node as a run
// would, says what a run would do, and leaves every byte, name and
// modification time of the tree as it found them; its status is the one a
// real run on the same node ends with.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix_file_system.h"
#include "platform/testing/built_program.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/forwarding_file_system.h"
#include "platform/testing/mem_file_system.h"
#include "platform/testing/temp_dir.h"
#include "tests/testing/node_checks.h"

namespace {

using platform::testing::runProgram;
using platform::testing::TempDir;
using Strings = std::vector<std::string>;

std::string sourceDir() {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  return source != nullptr ? source : "";
}

// The example node as scripts/example.sh lays it out: the node, with the
// area configuration and the templates beside its fennick.cfg; its MSGID
// serials are recorded in the node's msgid.state, not the machine's.
void copyExampleNode(const TempDir& dir) {
  const std::string ex = sourceDir() + "/examples/";
  std::string out;
  ASSERT_EQ(0, runProgram(dir.path(),
                          {"/bin/sh", "-c",
                           "cp -r '" + ex + "node/.' . && cp -r '" + ex + "areas' areas && cp -r '" + ex +
                               "templates' templates && echo 'MSGIDSTATE msgid.state' >>fennick.cfg"},
                          &out));
}

// Every entry below root: kind, size, modification time to the
// nanosecond, and a file's bytes or a link's target.
std::map<std::string, std::string> tree(const TempDir& dir) {
  const std::string& root = dir.path();
  std::map<std::string, std::string> all;
  std::vector<std::string> dirs = {""};
  while (!dirs.empty()) {
    const std::string rel = dirs.back();
    dirs.pop_back();
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir((root + rel).c_str()), ::closedir);
    if (!d) continue;
    while (const dirent* e = ::readdir(d.get())) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = rel + name;
      struct stat st {};
      ::lstat((root + path).c_str(), &st);
      std::string v = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      if (S_ISDIR(st.st_mode)) {
        dirs.push_back(path + "/");
      } else if (S_ISREG(st.st_mode)) {
        v += " " + dir.read(path);
      }
      all[path] = v;
    }
  }
  return all;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome fennick(const TempDir& dir, const Strings& args) {
  Outcome r;
  Strings argv = {platform::testing::builtProgram()};
  if (argv[0].empty()) return r;
  argv.insert(argv.end(), args.begin(), args.end());
  r.status = runProgram(dir.path(), argv, &r.out, &r.err, {"LC_ALL=C", "LANG=C"});
  return r;
}

// The node's fennick.cfg with one text replaced.
void editConfig(const TempDir& dir, const std::string& from, const std::string& to) {
  std::string cfg = dir.read("fennick.cfg");
  const std::size_t at = cfg.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  dir.write("fennick.cfg", cfg.replace(at, from.size(), to));
}

// No origin given for the posts: no FROMADDR, no -a in the area configuration.
void dropOrigin(const TempDir& d) {
  editConfig(d, "FROMADDR 2:5020/9999\n", "");
  std::string areas = d.read("areas/config");
  areas.replace(areas.find(" -a 2:5020/9999"), 15, "");
  d.write("areas/config", areas);
}

struct Mistake {
  const char* what;
  std::function<void(const TempDir&)> setUp;
  Strings args;
  int status;           // of the check, and of a real run on the same node
  const char* out;      // a text the check says on standard output
  const char* err;      // a text on standard error ("" : none expected)
  bool realRun = true;  // a real run on a copy must end with the same status
};

void realRunFirst(const TempDir& dir) { ASSERT_EQ(0, fennick(dir, {}).status); }

class CheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(sourceDir().empty()) << "FENNICK_SOURCE_DIR is not set"; }
};

// A check on the node in dir: status 0, the tree as it was, and each of
// the texts said on standard output.
void expectCleanCheck(const TempDir& dir, std::initializer_list<const char*> texts) {
  const auto before = tree(dir);
  Outcome check = fennick(dir, {"--check"});
  EXPECT_EQ(0, check.status) << check.err;
  EXPECT_EQ(before, tree(dir));
  for (const char* said : texts)
    EXPECT_NE(check.out.find(said), std::string::npos) << said << "\n" << check.out;
}

TEST_F(CheckRunTest, TheExampleNodeIsReadAndLeftAsItWas) {
  TempDir dir;
  copyExampleNode(dir);
  expectCleanCheck(
      dir, {
               "run lock fennick.lock: not there yet (a run makes it)\n",
               "TICPATH inbound/*.tic: 5 ticket(s), 5 would be recorded, 0 dupe(s)\n",
               "job 1: template templates/daily.tpl, result file daily.txt (",
               "  echo R50.STAT: defined in areas/config line 14 [File echo statistics of region 50]\n",
               "  base Msg msgbase/r50stat: not there yet; a post makes it, as message 2\n",
               "  message 2: subject \"File echo statistics\", from Sysop 2:5020/9999 to All ",
               "job 2: template templates/links.tpl, result file links.txt (",
               "  not posted: the job names no echo\n",
               "  base Jam msgbase/jam/r50links: not there yet; a post makes it, as message 1\n",
               "  base Squish msgbase/squish/r50monthly: not there yet; a post makes it, as message 1\n",
               "  make    stat.fk (5 records)\n",
               "  make    msgbase/jam/r50links.jhr (",
               "--check: a run now would end with status 0\n",
           });

  // After a real run the check finds the stores, the dupes and the bases.
  ASSERT_EQ(0, fennick(dir, {}).status);
  expectCleanCheck(dir, {
                            "run lock fennick.lock: free\n",
                            "TICPATH inbound/*.tic: 5 ticket(s), 0 would be recorded, 5 dupe(s)\n",
                            "  base Msg msgbase/r50stat: opens, 1 message(s), next number 3\n",
                            "  message 3: subject \"File echo statistics\"",
                            "  base Squish msgbase/squish/r50monthly: opens, 1 message(s), next number 2\n",
                            "  write   fennick.log (",
                        });
}

TEST_F(CheckRunTest, EachMistakeIsNamedAndNothingChanges) {
  const Mistake mistakes[] = {
      {"a template that does not open",
       [](const TempDir& d) { editConfig(d, "templates/daily.tpl", "templates/missing.tpl"); },
       {},
       200,
       "job 1: template templates/missing.tpl (does not open: No such file or directory)",
       "missing.tpl"},
      {"a result file in a missing directory",
       [](const TempDir& d) { editConfig(d, " daily.txt", " out/daily.txt"); },
       {},
       200,
       "result file out/daily.txt (not made), cannot be written: No such file or directory",
       "out/daily.txt"},
      {"an echo the area configuration does not define",
       [](const TempDir& d) { editConfig(d, "daily.txt R50.STAT", "daily.txt R50.NONE"); },
       {},
       200,
       "  echo R50.NONE: not defined in areas/config (nor in what it includes)",
       "Unable to open/create msgbase"},
      {"an area configuration that is not there",
       [](const TempDir& d) { editConfig(d, "Hareas/config", "Hareas/none"); },
       {},
       200,
       "  echo R50.STAT: not defined in areas/none",
       "File areas/none can't be read"},
      {"a damaged base",
       [](const TempDir& d) {
         ASSERT_EQ(0, ::mkdir(d.file("msgbase").c_str(), 0755));
         ASSERT_EQ(0, ::mkdir(d.file("msgbase/jam").c_str(), 0755));
         d.write("msgbase/jam/r50links.jhr", std::string(1024, 'x'));
         d.write("msgbase/jam/r50links.jdx", "");
         d.write("msgbase/jam/r50links.jdt", "");
       },
       {},
       200,
       "  base Jam msgbase/jam/r50links: does not open (",
       "msgbase/jam/r50links"},
      {"a configuration file that is not there",
       nullptr,
       {"-Cnone.cfg"},
       200,
       "a run would change no file",
       "none.cfg"},
      {"an unknown key and a key without its value",
       [](const TempDir& d) {
         editConfig(d, "FROMADDR 2:5020/9999", "fromaddr 2:5020/9999\nKILLTIC\nFROMADDR 2:5020/9999");
       },
       {},
       0,
       "--check: a run now would end with status 0",
       "did you mean FROMADDR (this key is upper case)"},
      {"posting off",
       [](const TempDir& d) { editConfig(d, "MAKEANNOUNCE Yes", "MAKEANNOUNCE No"); },
       {},
       0,
       "  not posted: posting is off (MAKEANNOUNCE, -P)",
       ""},
      {"a WHEN that is not due today",
       [](const TempDir& d) { editConfig(d, "FROMADDR", "WHEN YEARLY 1990\nFROMADDR"); },
       {},
       0,
       " -> Not a posting day (WHEN YEARLY 1990), daily.txt not put into R50.STAT",
       ""},
      {"a ticket without an Area line",
       [](const TempDir& d) { d.write("inbound/noarea.tic", "File x.zip\r\nFrom 2:5020/1\r\n"); },
       {},
       0,
       "6 ticket(s), 6 would be recorded (1 without an Area line: recorded, never counted), 0 dupe(s)",
       ""},
      {"a result file that is a symbolic link",
       [](const TempDir& d) {
         ASSERT_EQ(0, ::mkdir(d.file("reports").c_str(), 0755));
         d.write("reports/daily.txt", "old");
         ASSERT_EQ(0, ::symlink("reports/daily.txt", d.file("daily.txt").c_str()));
       },
       {},
       0,
       "reports/daily.txt (3 bytes -> ",
       ""},
      {"no FROMADDR: the first ADDRESS",
       dropOrigin,
       {},
       0,
       "  message 1: subject \"File echo statistics\", from Sysop 2:5020/9999 to All 0:0/0",
       ""},
      {"no address to post from",
       [](const TempDir& d) {
         dropOrigin(d);
         editConfig(d, "ADDRESS 2:5020/9999\nADDRESS 2:5020/9999.1\n", "");
       },
       {},
       0,
       "  message 1: subject \"File echo statistics\", from Sysop 0:0/0 to All 0:0/0",
       "Area R50.STAT: the message goes out from 0:0/0; set FROMADDR or ADDRESS in the configuration"},
      {"no statistics and no scan", nullptr, {"-R"}, 0, "  not posted: the run ends before its report", ""},
      {"tickets deleted when recorded",
       nullptr,
       {"-F"},
       0,
       "5 would be recorded, 0 dupe(s), 5 would be deleted",
       ""},
      {"-K after a run", realRunFirst, {"-K"}, 0, "  delete  dupes.fk (5 names)", ""},
      {"-L after a run", realRunFirst, {"-L0"}, 0, "  write   stat.fk (5 records -> ", ""},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.what);
    TempDir dir;
    copyExampleNode(dir);
    if (m.setUp) m.setUp(dir);
    const auto before = tree(dir);
    Strings args = {"--check"};
    args.insert(args.end(), m.args.begin(), m.args.end());
    Outcome check = fennick(dir, args);
    EXPECT_EQ(m.status, check.status) << check.out << check.err;
    EXPECT_EQ(before, tree(dir));
    EXPECT_NE(check.out.find(m.out), std::string::npos) << check.out;
    if (*m.err != '\0') {
      EXPECT_NE(check.err.find(m.err), std::string::npos) << check.err;
    }
    EXPECT_NE(check.out.find("--check: a run now would end with status " + std::to_string(m.status)),
              std::string::npos);
    if (m.realRun) {
      TempDir real;
      copyExampleNode(real);
      if (m.setUp) m.setUp(real);
      EXPECT_EQ(m.status, fennick(real, m.args).status);
    }
  }
}

// The machine's record of MSGID serials is read by a check's posts and
// never written: its bytes and time stay, though the check posts.
TEST_F(CheckRunTest, TheRecordOfMsgidSerialsIsLeftAsItWas) {
  TempDir dir;
  copyExampleNode(dir);
  realRunFirst(dir);
  ASSERT_EQ(dir.read("msgid.state").size(), 9u);
  expectCleanCheck(
      dir, {"  message 3: subject \"File echo statistics\"", "--check: a run now would end with status 0\n"});
}

// Another run holds the lock: the check says so and reads on; that alone
// changes no status, and the lock file is neither made nor taken.
TEST_F(CheckRunTest, ARunLockHeldByAnotherRunIsSaidAndPassedBy) {
  TempDir dir;
  copyExampleNode(dir);
  platform::PosixFileSystem fs;
  std::unique_ptr<platform::FileLock> other;
  ASSERT_EQ(0, fs.tryLock(dir.file("fennick.lock"), &other));
  const auto before = tree(dir);
  Outcome check = fennick(dir, {"--check"});
  EXPECT_EQ(0, check.status) << check.err;
  EXPECT_NE(check.out.find("run lock fennick.lock: held by another run"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("TICPATH inbound/*.tic: 5 ticket(s)"), std::string::npos);
  EXPECT_EQ(before, tree(dir));
}

// A machine that takes no change at all: every call that would change a
// file, a directory or a lock is refused and written down. The check must
// make none of them; the shadow it runs over holds them all.
class TripwireFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int open(std::string_view path, platform::OpenOptions options,
           std::unique_ptr<platform::File>* out) override {
    if (options.mode != platform::OpenMode::kRead || options.denyWrite) return trip("open for writing", path);
    return ForwardingFileSystem::open(path, options, out);
  }
  int remove(std::string_view path) override { return trip("remove", path); }
  int rename(std::string_view from, std::string_view) override { return trip("rename", from); }
  int renameNoReplace(std::string_view from, std::string_view) override { return trip("rename", from); }
  int syncDir(std::string_view path) override { return trip("syncDir", path); }
  int tryLock(std::string_view path, std::unique_ptr<platform::FileLock>*) override {
    return trip("lock", path);
  }
  int makeDir(std::string_view path) override { return trip("makeDir", path); }
  int copyMode(std::string_view, std::string_view to) override { return trip("copyMode", to); }
  const Strings& trips() const { return trips_; }

 private:
  int trip(const char* what, std::string_view path) {
    trips_.push_back(std::string(what) + " " + std::string(path));
    return EROFS;
  }
  Strings trips_;
};

// In-process, over memory: a node that posts into a base of each kind, and
// checks with each option that would change something, before and after a
// real run. No call that changes anything reaches the machine.
TEST(CheckRunInProcess, NoChangingCallReachesTheMachine) {
  platform::testing::FakeClock clock;
  platform::testing::MemFileSystem mem(&clock);
  mem.makeDirs("/in");
  mem.setFile(
      "/fennick.cfg",
      "LOGFILE fennick.log\nHTMLFILE page.html\nMAKEANNOUNCE Yes\nAREADEFINECFG Hareas\n"
      "PATHTOECHOTOSSLOG echotoss.log\n"
      "SECTIONSIZE 60\nADDRESS 2:5020/1\nFROMADDR 2:5020/1\n"
      "TPLFILENAME r.tpl a.txt ECHO.MSG\nTPLFILENAME r.tpl b.txt ECHO.SQ\nTPLFILENAME r.tpl c.txt ECHO.JAM\n"
      "TICPATH in/\n");
  mem.setFile("/areas",
              "EchoArea ECHO.MSG msgbase/msg -b Msg\nEchoArea ECHO.SQ msgbase/sq -b Squish\n"
              "EchoArea ECHO.JAM msgbase/jam -b Jam\n");
  mem.setFile("/r.tpl", "Files: @TOTALFILES\nA line that fills a section of sixty bytes or so, and more\n");
  for (int n = 0; n < 3; ++n)
    mem.setFile("/in/" + tests::testing::ticketName(n), tests::testing::ticketText(n));

  const Strings checks[] = {
      {"--check"}, {"--check", "-F"}, {"--check", "-K"}, {"--check", "-L1"}, {"--check", "--html", "p.html"}};
  for (int round = 0; round < 2; ++round) {
    for (const Strings& args : checks) {
      SCOPED_TRACE(args.back() + " round " + std::to_string(round));
      const auto before = mem.paths();
      std::map<std::string, std::string> bytes;
      for (const std::string& p : before) bytes[p] = mem.file(p).value_or("<dir>");
      TripwireFileSystem tripwire(mem);
      platform::testing::CaptureConsole console;
      platform::Platform machine{tripwire, clock, console};
      EXPECT_EQ(0, app::runProgram(machine, args)) << console.output() << console.errors();
      EXPECT_EQ(Strings{}, tripwire.trips());
      const std::string said = console.output();
      if (args.size() == 1) {
        for (const char* base :
             {"  base Msg msgbase/msg: ", "  base Squish msgbase/sq: ", "  base Jam msgbase/jam: "})
          EXPECT_NE(said.find(std::string(base) + (round == 0 ? "not there yet" : "opens, 1 message(s)")),
                    std::string::npos)
              << said;
        EXPECT_NE(said.find("  message "), std::string::npos) << said;
      }
      EXPECT_EQ(before, mem.paths());
      for (const std::string& p : before) EXPECT_EQ(bytes[p], mem.file(p).value_or("<dir>")) << p;
    }
    // A real run makes the stores and the bases; the second round checks them.
    platform::testing::CaptureConsole console;
    platform::Platform machine{mem, clock, console};
    ASSERT_EQ(0, app::runProgram(machine, {})) << console.errors();
  }
}

// A machine whose user may write nothing below one directory, as a
// read-only mount or a directory of another user would have it.
class ReadOnlyBelow final : public platform::testing::ForwardingFileSystem {
 public:
  ReadOnlyBelow(platform::FileSystem& base, std::string dir)
      : ForwardingFileSystem(base), dir_(std::move(dir)) {}
  int writeAccess(std::string_view path) override {
    std::string full;
    fullPath(path, &full);
    return full.starts_with(dir_) ? EACCES : ForwardingFileSystem::writeAccess(path);
  }

 private:
  std::string dir_;
};

// What the user may not write fails the check as it would fail the run: the
// run's own error lines, then the refused changes, status 200.
TEST(CheckRunInProcess, WhatTheUserMayNotWriteFailsTheCheck) {
  platform::testing::FakeClock clock;
  platform::testing::MemFileSystem mem(&clock);
  mem.makeDirs("/out");
  mem.makeDirs("/msgbase");
  mem.makeDirs("/in");
  mem.setFile("/in/" + tests::testing::ticketName(1), tests::testing::ticketText(1));
  mem.setFile("/fennick.cfg",
              "MAKEANNOUNCE Yes\nAREADEFINECFG Hareas\nFROMADDR 2:5020/1\n"
              "TPLFILENAME r.tpl out/a.txt\nTPLFILENAME r.tpl b.txt ECHO\nTICPATH in/\n");
  mem.setFile("/areas", "EchoArea ECHO msgbase/echo -b Squish\n");
  mem.setFile("/r.tpl", "text\n");
  mem.setFile("/stat.fk", tests::testing::recordBytes(tic::TicRecord{}));
  struct Row {
    const char* readOnly;
    const char* out;
    const char* err;
  };
  const Row rows[] = {
      {"/out", "result file out/a.txt (not made), cannot be written: Permission denied",
       "--check: a run could not create out/"},
      {"/msgbase", "  base Squish msgbase/echo: not there yet", "Unable to open/create msgbase msgbase/echo"},
      // A real run would end at the store; the check goes on to the jobs.
      {"/stat.fk", "job 2: template r.tpl, result file b.txt",
       "--check: a run could not write stat.fk: Permission denied; a run would end there"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.readOnly);
    ReadOnlyBelow readOnly(mem, row.readOnly);
    platform::testing::CaptureConsole console;
    platform::Platform machine{readOnly, clock, console};
    EXPECT_EQ(200, app::runProgram(machine, {"--check"}));
    EXPECT_NE(console.output().find(row.out), std::string::npos) << console.output();
    EXPECT_NE(console.errors().find(row.err), std::string::npos) << console.errors();
    EXPECT_NE(console.output().find("--check: a run now would end with status 200"), std::string::npos);
  }
  EXPECT_FALSE(mem.file("/out/a.txt").has_value());
}

}  // namespace
