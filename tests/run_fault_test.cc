// Whole runs of the program under a failing disk: the program as main.cc
// wires it, run in-process over an in-memory file system that fails one
// call at a time. Every call of every operation that a run makes fails in
// turn (once with EIO, and from that call on as a full disk); each time the
// run ends with the I/O failure's line and status or with an error answer
// of its own, the stores hold whole records and lose no ticket, every
// message in the base is whole, none is claimed "Ok" that is not, and the
// next run, on a sound disk, completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/testing/capture_console.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/mem_file_system.h"
#include "tests/testing/node_checks.h"

namespace tests {
namespace {

using platform::testing::CaptureConsole;
using platform::testing::FakeClock;
using platform::testing::FaultyFileSystem;
using platform::testing::FsOp;
using platform::testing::MemFileSystem;
using namespace tests::testing;

constexpr FsOp kAllOps[] = {FsOp::kOpen,      FsOp::kRead,  FsOp::kWrite,  FsOp::kSeek,   FsOp::kTruncate,
                            FsOp::kSync,      FsOp::kClose, FsOp::kRename, FsOp::kRemove, FsOp::kMakeDir,
                            FsOp::kFindFiles, FsOp::kLock,  FsOp::kStat,   FsOp::kSize};
const char* const kOpNames[] = {"open",   "read",   "write",   "seek",      "truncate", "sync", "close",
                                "rename", "remove", "makedir", "findfiles", "lock",     "stat", "size"};
static_assert(std::size(kAllOps) == platform::testing::kFsOpCount, "every operation fails in turn");
constexpr int kTickets = 4;
// "Файл со статистикой пуст..", "Файл со статистикой stat.fk пуст.."
const char* const kEmptyStore =
    "\x94\xA0\xA9\xAB \xE1\xAE \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xAE\xA9 \xAF\xE3\xE1\xE2..";
const char* const kNoStoreToPurge =
    "\x94\xA0\xA9\xAB \xE1\xAE \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xAE\xA9 stat.fk \xAF\xE3\xE1\xE2..";

// One shape of run: its arguments and the base kind its post goes into.
struct Shape {
  const char* name;
  std::vector<std::string> args;
  const char* baseWord;  // the area configuration's -b value
  const char* baseId;    // the base as the message library opens it
};

const Shape kShapes[] = {
    {"IntakeReportAndPostIntoMsg", {}, "Msg", "M/msgbase/r50"},
    {"IntakeReportAndPostIntoSquish", {}, "Squish", "S/msgbase/r50"},
    {"IntakeReportAndPostIntoJam", {}, "Jam", "J/msgbase/r50"},
    {"PurgeOfTheStatisticsStore", {"-L30"}, "Msg", "M/msgbase/r50"},
    {"TheFiguresAlone", {"--tables=json", "--html", "figures.html"}, "Msg", "M/msgbase/r50"},
};

tic::TicRecord oldRecord(int month, int day) {
  tic::TicRecord r;
  r.area = "OLD";
  r.size = 7;
  r.stamp = {2002, static_cast<uint16_t>(month), static_cast<uint16_t>(day), 10, 0, 0};
  return r;
}

// What a run left: every file's bytes, and what the console showed.
struct Outcome {
  int status = 0;
  std::map<std::string, std::string> files;
  std::string console, errors;
};

// The paths whose bytes differ between two outcomes, one a line.
std::string differing(const std::map<std::string, std::string>& a,
                      const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [path, bytes] : a)
    if (!b.count(path) || b.at(path) != bytes) out += path + "\n";
  for (const auto& [path, bytes] : b)
    if (!a.count(path)) out += path + " (missing)\n";
  return out;
}

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class RunFaultTest : public ::testing::TestWithParam<Shape> {
 protected:
  // The node before the run: stores with two old records and one old name,
  // the inbound, templates, the tosser's area configuration.
  void seed(MemFileSystem& mem) {
    mem.makeDirs("/in");
    mem.makeDirs("/msgbase");
    const Shape& shape = GetParam();
    mem.setFile(
        "/fennick.cfg",
        "LOGFILE fennick.log\nKILLTIC Yes\nMAKEANNOUNCE Yes\nAREADEFINECFG Hareas\n"
        "PATHTOECHOTOSSLOG echotoss.log\nMSGIDSTATE /msgid.state\nSECTIONSIZE 120\nADDRESS 2:5020/1\nFROMADDR 2:5020/1\n"
        "TPLFILENAME daily.tpl daily.txt R50.STAT\nTPLFILENAME links.tpl links.txt\nHTMLFILE page.html\n"
        "TICPATH in/\n");
    mem.setFile("/areas", std::string("EchoArea R50.STAT msgbase/r50 -b ") + shape.baseWord + "\n");
    std::string daily = "Files of the period: @TOTALFILES\n";
    for (int i = 0; i < 8; ++i)
      daily += "A line of the report that fills the section, number " + std::to_string(i) + "\n";
    mem.setFile("/daily.tpl", daily);
    mem.setFile("/links.tpl", "@TOTALSIZE\n");
    mem.setFile("/stat.fk", recordBytes(oldRecord(12, 20)) + recordBytes(oldRecord(9, 1)));
    mem.setFile("/dupes.fk", std::string("\x07OLD.TIC\0\0\0\0\0", 13));
    for (int n = 0; n < kTickets; ++n) mem.setFile("/in/" + ticketName(n), ticketText(n));
  }

  Outcome run(MemFileSystem& mem, platform::FileSystem& fs) {
    CaptureConsole console;
    platform::Platform machine{fs, clock_, console};
    Outcome o;
    o.status = app::runProgram(machine, GetParam().args);
    for (const std::string& path : mem.paths())
      if (std::optional<std::string> bytes = mem.file(path)) o.files[path] = *bytes;
    o.console = console.output();
    o.errors = console.errors();
    return o;
  }

  // What holds after every run, finished or ended by a fault.
  void expectWhole(MemFileSystem& mem, const Outcome& o) {
    const Stores stores = readStores(mem, "/");
    if (GetParam().args.empty()) {
      expectNoTicketLost(stores, kTickets, [&](int n) { return mem.file("/in/" + ticketName(n)).has_value(); });
      EXPECT_EQ(stores.statBytes.substr(0, 2 * tic::kTicRecordSize), seeded_.files.at("/stat.fk"));
    } else {  // the purge: the store before it or after it, nothing between
      EXPECT_TRUE(stores.statBytes == seeded_.files.at("/stat.fk") ||
                  stores.statBytes == baseline_.files.at("/stat.fk"));
    }
    // A page is there whole or not at all.
    for (const char* page : {"/page.html", "/figures.html"})
      if (std::optional<std::string> bytes = mem.file(page)) {
        EXPECT_TRUE(bytes->ends_with("</html>\n")) << page << " is not whole";
      }
    const int whole = wholeMessages(mem, GetParam().baseId);
    EXPECT_GE(whole, 0) << "the base does not open";
    std::size_t claimed = 0;
    for (std::size_t at = o.console.find("- Ok..."); at != std::string::npos;
         at = o.console.find("- Ok...", at + 1))
      ++claimed;
    EXPECT_LE(claimed, static_cast<std::size_t>(std::max(whole, 0)))
        << "a message was claimed whole that is not";
  }

  void SetUp() override {
    MemFileSystem seedFs;
    seed(seedFs);
    for (const std::string& path : seedFs.paths())
      if (std::optional<std::string> bytes = seedFs.file(path)) seeded_.files[path] = *bytes;
    MemFileSystem mem(&clock_);
    seed(mem);
    FaultyFileSystem counting(mem);
    baseline_ = run(mem, counting);
    ASSERT_EQ(baseline_.status, 0) << baseline_.console;
    for (std::size_t i = 0; i < std::size(kAllOps); ++i) counts_[i] = counting.calls(kAllOps[i]);
  }

  // One run with the fault arm() sets, then a run on a sound disk.
  void faultedRun(const std::string& what, int err, const std::function<void(FaultyFileSystem&)>& arm) {
    SCOPED_TRACE(what);
    MemFileSystem mem(&clock_);
    seed(mem);
    FaultyFileSystem faulty(mem);
    arm(faulty);
    const Outcome o = run(mem, faulty);
    const bool fatal = o.errors.find("Fatal error " + std::to_string(err) + ": ") != std::string::npos;
    // The answers a run gives without failing its status: a log that cannot
    // be made (said on standard error), a statistics store that does not
    // open for the report or the purge (taken as empty, said in the log).
    const bool ownAnswer = !o.errors.empty() || o.console.find(kEmptyStore) != std::string::npos ||
                           o.console.find(kNoStoreToPurge) != std::string::npos;
    if (o.status == err) {
      EXPECT_TRUE(fatal) << o.errors;
    } else if (o.status == 200) {
      EXPECT_FALSE(o.errors.empty()) << "status 200 without a line on standard error";
    } else {
      EXPECT_EQ(o.status, 0) << o.errors;
      // A fault the run passed over silently changed nothing it did.
      if (!ownAnswer) {
        EXPECT_EQ(differing(o.files, baseline_.files), "") << "a failure reported as success:\n" << o.console;
      }
    }
    expectWhole(mem, o);
    faulty.heal();
    const Outcome next = run(mem, mem);
    EXPECT_EQ(next.status, 0) << next.errors;
    expectWhole(mem, next);
    if (GetParam().args.empty()) {
      // Every ticket has its record now (one whose name was stored before a
      // fault stopped its delete stays in the inbound, passed over as a dupe).
      expectNoTicketLost(readStores(mem, "/"), kTickets, [](int) { return false; });
    } else {
      EXPECT_EQ(*mem.file("/stat.fk"), baseline_.files.at("/stat.fk"));
    }
  }

  FakeClock clock_;  // 21.12.2002
  Outcome seeded_, baseline_;
  int counts_[std::size(kAllOps)] = {};
};

TEST_P(RunFaultTest, EveryCallFailsOnceInTurn) {
  for (std::size_t i = 0; i < std::size(kAllOps); ++i) {
    for (int nth = 1; nth <= counts_[i]; ++nth) {
      faultedRun(std::string(kOpNames[i]) + " #" + std::to_string(nth), EIO,
                 [&](FaultyFileSystem& fs) { fs.failCall(kAllOps[i], nth, EIO); });
      if (HasFailure()) return;
    }
  }
}

TEST_P(RunFaultTest, TheDiskFillsAtEveryWrite) {
  const int writes = counts_[2];
  ASSERT_GT(writes, 0);
  for (int nth = 1; nth <= writes; ++nth) {
    faultedRun("disk full from write #" + std::to_string(nth), ENOSPC,
               [&](FaultyFileSystem& fs) { fs.diskFull(nth); });
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunFaultTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace tests
