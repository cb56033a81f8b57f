#include "tic/tic_scan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "tic/testing/tic_fixture.h"

namespace tic {
namespace {

using platform::FidoAddr;
using testing::TicFixture;

const char* const kAnalysing = "\x80\xAD\xA0\xAB\xA8\xA7\xA8\xE0\xE3\xEE ";
const char* const kDeletedLine = " ... \xE4\xA0\xA9\xAB \xE3\xA4\xA0\xAB\xA5\xAD..\n";
const char* const kOpenError = "\x8E\xE8\xA8\xA1\xAA\xA0 \xAF\xE0\xA8 \xAE\xE2\xAA\xE0\xEB\xE2\xA8\xA8";

// "Не могу открыть тикет ", "Путь TICPATH "
const char* const kOpenTicket = "\x8D\xA5 \xAC\xAE\xA3\xE3 \xAE\xE2\xAA\xE0\xEB\xE2\xEC \xE2\xA8\xAA\xA5\xE2 ";
const char* const kNoSeparator = "[err] \x8F\xE3\xE2\xEC TICPATH ";

class TicScanTest : public TicFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir.file("in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("in2").c_str(), 0755), 0);
  }
  void ticket(const std::string& name, const std::string& text, std::string_view sub = "in/") {
    const std::string rel = std::string(sub) + name;
    dir.write(rel, text);
    dir.setModTime(rel, 2002, 12, 20, 13, 14, 16);
  }
  ScanCounts scan(ScanSettings settings = {}, std::string_view sub = "in/", std::string_view mask = "*.tic") {
    return scanTics(platform, log, dupes, paths.stat, dir.file(sub), mask, settings);
  }
  std::size_t count(std::string_view text) const {
    std::size_t n = 0;
    for (std::size_t at = console.output().find(text); at != std::string::npos;
         at = console.output().find(text, at + 1))
      ++n;
    return n;
  }
  DupeStore dupes{fs, log, paths.dupes};
};

TEST_F(TicScanTest, StoresOneRecordLaidOutByteByByte) {
  ticket("R50STAT.TIC",
         "Area R50STAT\r\nAreadesc Stats of R50\r\nFrom 2:5020/1042\r\nOrigin 2:5020/52.1\r\n"
         "To 2:5020/1042.7@fidonet\r\nFile r50st.zip\r\nSize 31337\r\nCrc 8A99C737\r\n");
  dir.write("in/readme.txt", "Area NOPE\n");
  dir.write("in/.hidden.tic", "Area NOPE\n");
  ASSERT_EQ(::mkdir(dir.file("in/sub.tic").c_str(), 0755), 0);

  ScanCounts c = scan();
  EXPECT_EQ(c.found, 1);
  EXPECT_EQ(c.recorded, 1);
  EXPECT_TRUE(logged(std::string(kAnalysing) + "R50STAT.TIC\n"));

  const std::string s = dir.read("stat.fk");
  ASSERT_EQ(s.size(), 552u);
  auto b = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
  const unsigned char addrs[24] = {2, 0, 0x9C, 0x13, 0x12, 0x04, 0, 0,   // from 2:5020/1042.0
                                   2, 0, 0x9C, 0x13, 52,   0,    1, 0,   // origin 2:5020/52.1
                                   2, 0, 0x9C, 0x13, 0x12, 0x04, 7, 0};  // to 2:5020/1042.7
  for (std::size_t i = 0; i < 24; ++i) ASSERT_EQ(b(i), addrs[i]) << "byte " << i;
  EXPECT_EQ(b(24), 7);
  EXPECT_EQ(s.substr(25, 7), "R50STAT");
  for (std::size_t i = 32; i < 280; ++i) ASSERT_EQ(b(i), 0) << "byte " << i;
  EXPECT_EQ(b(280), 12);
  EXPECT_EQ(s.substr(281, 12), "Stats of R50");
  for (std::size_t i = 293; i < 536; ++i) ASSERT_EQ(b(i), 0) << "byte " << i;
  const unsigned char tail[16] = {0x69, 0x7A, 0,  0,                               // size 31337
                                  0xD2, 0x07, 12, 0, 20, 0, 13, 0, 14, 0, 16, 0};  // 20.12.2002 13:14:16
  for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(b(536 + i), tail[i]) << "byte " << 536 + i;

  EXPECT_EQ(dir.read("dupes.fk"), std::string("\x0B"
                                              "R50STAT.TIC\0",
                                              13));
  EXPECT_TRUE(dir.exists("in/R50STAT.TIC"));  // KILLTIC is off
}

TEST_F(TicScanTest, MaskMatchesInAnyCaseAndTheMaskOptionIsHonoured) {
  ticket("a.tic", "Area A\n");
  ticket("B.TIC", "Area B\n");
  ticket("c.Tic", "Area C\n");
  ticket("d.new", "Area D\n");
  ticket("e.tic", "Areadesc no area line\nFrom 2:5020/1\n");
  ScanCounts first = scan();
  EXPECT_EQ(first.recorded, 4);
  EXPECT_EQ(first.noArea, 1);  // recorded all the same
  EXPECT_EQ(scan({}, "in/", "*.NEW").recorded, 1);
  EXPECT_EQ(records(paths.stat).size(), 5u);
}

TEST_F(TicScanTest, DupesAcrossDirectoriesAndRuns) {
  ticket("same.tic", "Area ONE\n");
  ticket("SAME.TIC", "Area TWO\n", "in2/");
  scan();
  ScanCounts second = scan({}, "in2/");
  EXPECT_EQ(second.dupes, 1);
  EXPECT_EQ(second.recorded, 0);
  EXPECT_TRUE(logged("\x94\xA0\xA9\xAB SAME.TIC \xE3\xA6\xA5"));

  // The next run: the ticket left in the directory is a dupe; with the
  // check off it is recorded again, and its name stored again.
  DupeStore nextRun(fs, log, paths.dupes);
  EXPECT_EQ(scanTics(platform, log, nextRun, paths.stat, dir.file("in/"), "*.tic", {}).dupes, 1);
  EXPECT_EQ(
      scanTics(platform, log, nextRun, paths.stat, dir.file("in/"), "*.tic", {.dupeCheck = false}).recorded, 1);
  EXPECT_EQ(
      scanTics(platform, log, nextRun, paths.stat, dir.file("in/"), "*.tic", {.dupeCheck = false}).recorded, 1);
  EXPECT_EQ(records(paths.stat).size(), 3u);
  EXPECT_EQ(dir.read("dupes.fk").size(), 3 * kDupeRecordSize);
  EXPECT_EQ(scanTics(platform, log, nextRun, paths.stat, dir.file("in/"), "*.tic", {}).dupes, 1);

  // After -K every ticket counts as new again.
  purgeDupes(fs, log, paths.dupes);
  DupeStore afterPurge(fs, log, paths.dupes);
  EXPECT_EQ(scanTics(platform, log, afterPurge, paths.stat, dir.file("in/"), "*.tic", {}).recorded, 1);
}

// A ticket whose name is longer than a dupe record holds is counted by
// every run that finds it; it never makes the ticket named by its first 12
// bytes a dupe.
TEST_F(TicScanTest, ALongNameIsCountedEachRunAndMasksNoOtherTicket) {
  ticket("abcdefgh.tic.long.tic", "Area LONG\n");
  EXPECT_EQ(scan().recorded, 1);
  ticket("abcdefgh.tic", "Area SHORT\n");
  DupeStore nextRun(fs, log, paths.dupes);
  ScanCounts c = scanTics(platform, log, nextRun, paths.stat, dir.file("in/"), "*.tic", {});
  EXPECT_EQ(c.recorded, 2);
  EXPECT_EQ(c.dupes, 0);
  std::vector<std::string> areas;
  for (const TicRecord& r : records(paths.stat)) areas.push_back(r.area.str());
  std::sort(areas.begin(), areas.end());
  EXPECT_EQ(areas, (std::vector<std::string>{"LONG", "LONG", "SHORT"}));
  // With KILLTIC the long one is counted once, as it is gone afterwards.
  DupeStore third(fs, log, paths.dupes);
  c = scanTics(platform, log, third, paths.stat, dir.file("in/"), "*.tic", {.killTic = true});
  EXPECT_EQ(c.recorded, 1);
  EXPECT_EQ(c.dupes, 1);
  EXPECT_FALSE(dir.exists("in/abcdefgh.tic.long.tic"));
  EXPECT_TRUE(dir.exists("in/abcdefgh.tic"));
  // Each of those runs told cron: "Имя файла <name> длиннее 12 символов..." on standard error.
  EXPECT_EQ(count("\x88\xAC\xEF \xE4\xA0\xA9\xAB\xA0 abcdefgh.tic.long.tic \xA4\xAB\xA8\xAD\xAD\xA5\xA5 12"),
            3u);
  EXPECT_NE(console.errors().find(" 21.12.02 12:00:00 \x88\xAC\xEF \xE4\xA0\xA9\xAB\xA0 abcdefgh.tic.long.tic"),
            std::string::npos)
      << console.errors();
}

TEST_F(TicScanTest, KillTicDeletesAfterRecordAndName) {
  ticket("a.tic", "Area A\n");
  ticket("b.tic", "Area B\n");
  ScanCounts c = scan({.killTic = true});
  EXPECT_EQ(c.deleted, 2);
  EXPECT_FALSE(dir.exists("in/a.tic"));
  EXPECT_FALSE(dir.exists("in/b.tic"));
  EXPECT_EQ(records(paths.stat).size(), 2u);
  EXPECT_EQ(dir.read("dupes.fk").size(), 2 * kDupeRecordSize);
  // Each ticket: its analysis line, then its deletion line.
  const std::string& out = console.output();
  std::size_t firstAnalysis = out.find(kAnalysing);
  std::size_t firstDelete = out.find(kDeletedLine);
  std::size_t secondAnalysis = out.find(kAnalysing, firstAnalysis + 1);
  EXPECT_LT(firstAnalysis, firstDelete);
  EXPECT_LT(firstDelete, secondAnalysis);
  EXPECT_EQ(count(kDeletedLine), 2u);
}

TEST_F(TicScanTest, KillTicLeavesDupesAndUnopenedTicketsInPlace) {
  ticket("old.tic", "Area OLD\n");
  ticket("bad.tic", "Area BAD\n");
  dupes.rememberTic("OLD.TIC", false);
  fs.failOpen("bad.tic", EACCES);
  ScanCounts c = scan({.killTic = true});
  EXPECT_EQ(c.dupes, 1);
  EXPECT_EQ(c.deleted, 0);
  EXPECT_TRUE(dir.exists("in/old.tic"));
  EXPECT_TRUE(dir.exists("in/bad.tic"));
  EXPECT_FALSE(logged(kDeletedLine));
}

// The stamp is the modification time in the local zone, not in UTC: 22:30
// UTC on the last day of 2002 is already 2003 three hours east. The zone
// holds from the start of a process, so a second run of this test binary,
// started with TZ set, makes the check.
TEST_F(TicScanTest, StampIsTheLocalModificationTime) {
  if (std::getenv("FENNICK_LOCAL_ZONE_RUN") == nullptr) {
    std::string out;
    const int rc = platform::testing::runProgram(
        dir.path(), {"/proc/self/exe", "--gtest_filter=TicScanTest.StampIsTheLocalModificationTime"}, &out,
        nullptr, {"TZ=XST-3", "FENNICK_LOCAL_ZONE_RUN=1"});
    EXPECT_EQ(rc, 0) << out;
    return;
  }
  dir.write("in/a.tic", "Area A\n");
  struct timespec times[2] = {{1041373800, 0}, {1041373800, 0}};  // 2002-12-31 22:30:00 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("in/a.tic").c_str(), times, 0), 0);
  scan();
  ASSERT_EQ(records(paths.stat).size(), 1u);
  EXPECT_EQ(records(paths.stat)[0].stamp, (util::DateTimeRec{2003, 1, 1, 1, 30, 0}));
}

TEST_F(TicScanTest, TicketSurvivesEveryFailureBeforeItsNameIsOnDisk) {
  struct Row {
    const char* name;
    void (*arm)(platform::testing::FaultyFileSystem&);
    std::size_t records;
    std::size_t names;
  };
  const Row rows[] = {
      {"record write fails", [](auto& f) { f.failWrite(1, ENOSPC); }, 0, 0},
      {"name write fails", [](auto& f) { f.failWrite(2, ENOSPC); }, 1, 0},
      {"sync fails", [](auto& f) { f.failSync(EIO); }, 1, 0},
      {"delete fails", [](auto& f) { f.failRemove(EACCES); }, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::unlink(dir.file("stat.fk").c_str());
    ::unlink(dir.file("dupes.fk").c_str());
    ticket("a.tic", "Area A\n");
    DupeStore store(fs, log, paths.dupes);
    row.arm(fs);
    EXPECT_THROW(scanTics(platform, log, store, paths.stat, dir.file("in/"), "*.tic", {.killTic = true}),
                 platform::FatalError);
    healFileSystem();
    EXPECT_TRUE(dir.exists("in/a.tic"));
    EXPECT_EQ(records(paths.stat).size(), row.records);
    EXPECT_EQ(dir.read("dupes.fk").size(), row.names * kDupeRecordSize);
  }
}

// Without killTic the records and names of many tickets go out in one write
// each, the records first. A write that fails, even half done, leaves whole
// records, no name without its record, and every ticket in the inbound:
// the next scan records whatever has no name yet.
TEST_F(TicScanTest, BatchTornByAFailingWriteLeavesNoNameWithoutItsRecord) {
  constexpr int kTickets = 130;  // two batches: 128 tickets, then 2
  for (int i = 0; i < kTickets; ++i)
    ticket("t" + std::to_string(i) + ".tic", "Area A" + std::to_string(i) + "\n");
  struct Row {
    const char* name;
    int failingWrite;  // 1 records of the first batch, 2 its names, 3 records of the second, 4 its names
    std::size_t records, names;  // on disk after the failure
  };
  const Row rows[] = {
      {"first records", 1, 0, 0},
      {"first names", 2, 128, 0},
      {"second records", 3, 128, 128},
      {"second names", 4, 130, 128},
  };
  for (const Row& row : rows) {
    for (std::size_t torn : {std::size_t{0}, kTicRecordSize + 100, kDupeRecordSize * 5 + 4}) {
      SCOPED_TRACE(std::string(row.name) + ", torn after " + std::to_string(torn));
      ::unlink(dir.file("stat.fk").c_str());
      ::unlink(dir.file("dupes.fk").c_str());
      {
        DupeStore store(fs, log, paths.dupes);
        fs.tearWrites(torn);
        fs.failCall(platform::testing::FsOp::kWrite, row.failingWrite, ENOSPC);
        EXPECT_THROW(scanTics(platform, log, store, paths.stat, dir.file("in/"), "*.tic", {}),
                     platform::FatalError);
        healFileSystem();
      }
      const std::string stat = dir.read("stat.fk");
      const std::string names = dir.exists("dupes.fk") ? dir.read("dupes.fk") : "";
      EXPECT_EQ(stat.size(), row.records * kTicRecordSize);
      EXPECT_EQ(names.size(), row.names * kDupeRecordSize);
      // Each stored name has its record: the records hold the tickets' areas in the order of the names.
      const std::vector<TicRecord> recs = records(paths.stat);
      for (std::size_t i = 0; i < row.names; ++i) {
        const std::string name =
            names.substr(i * kDupeRecordSize + 1, static_cast<unsigned char>(names[i * kDupeRecordSize]));
        EXPECT_EQ("A" + name.substr(1, name.size() - 5), recs[i].area.str()) << name;
      }
      for (int i = 0; i < kTickets; ++i) EXPECT_TRUE(dir.exists("in/t" + std::to_string(i) + ".tic"));
      DupeStore nextRun(fs, log, paths.dupes);
      EXPECT_EQ(scanTics(platform, log, nextRun, paths.stat, dir.file("in/"), "*.tic", {}).recorded,
                kTickets - static_cast<int>(row.names));
      EXPECT_EQ(dir.read("dupes.fk").size(), kTickets * kDupeRecordSize);
    }
  }
}

TEST_F(TicScanTest, UnopenableTicketIsSkippedAndTriedAgainLater) {
  ticket("bad.tic", "Area BAD\n");
  log.openLog(dir.file("f.log"));
  fs.failOpen("bad.tic", EACCES);
  ScanCounts c = scan({.killTic = true});
  EXPECT_EQ(c.unopened, 1);
  EXPECT_EQ(c.recorded, 0);
  EXPECT_TRUE(logged(kOpenError));
  // The log, not only the console, names the ticket that was passed over.
  EXPECT_NE(dir.read("f.log").find("[err] " + std::string(kOpenTicket) + dir.file("in/bad.tic") + "..\n"),
            std::string::npos);
  EXPECT_FALSE(logged(kAnalysing));
  EXPECT_TRUE(dir.exists("in/bad.tic"));
  EXPECT_EQ(dir.read("dupes.fk"), "");
  healFileSystem();
  EXPECT_EQ(scan().recorded, 1);
}

TEST_F(TicScanTest, EmptyOrMissingDirectoryStillCreatesTheStore) {
  EXPECT_EQ(scan().found, 0);
  EXPECT_TRUE(dir.exists("stat.fk"));
  EXPECT_EQ(dir.read("stat.fk"), "");
  EXPECT_FALSE(dir.exists("dupes.fk"));
  EXPECT_EQ(console.output(), "");

  ::unlink(dir.file("stat.fk").c_str());
  const ScanCounts missing = scan({}, "nowhere/");
  EXPECT_EQ(missing.found, 0);
  EXPECT_EQ(missing.listError, ENOENT);  // the run's status says so
  // "[err] Не могу прочитать каталог <dir> (<the system's reason>).." on standard error.
  EXPECT_NE(console.errors().find("[err] \x8D\xA5 \xAC\xAE\xA3\xE3 \xAF\xE0\xAE\xE7\xA8\xE2\xA0\xE2\xEC "
                                  "\xAA\xA0\xE2\xA0\xAB\xAE\xA3 " +
                                  dir.file("nowhere/") + " (No such file or directory)..\n"),
            std::string::npos)
      << console.errors();
  EXPECT_TRUE(dir.exists("stat.fk"));
}

// The directory is a prefix of the mask: without its "/" the scan searches
// for names that begin with the directory's last part, which is logged.
TEST_F(TicScanTest, DirectoryWithoutSeparatorIsReported) {
  ticket("a.tic", "Area A\n");
  const struct {
    const char* sub;
    int found;
    bool reported;
  } rows[] = {{"in", 0, true}, {"in/", 1, false}, {"in\\", 1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sub);
    console.clear();
    EXPECT_EQ(scan({.dupeCheck = false}, row.sub).found, row.found);
    EXPECT_EQ(logged(kNoSeparator), row.reported);
    EXPECT_EQ(logged(kNoSeparator + dir.file(row.sub) + " \xAD\xA5 \xAE\xAA\xA0\xAD\xE7\xA8\xA2\xA0\xA5\xE2"),
              row.reported);
  }
}

TEST_F(TicScanTest, BadTicketsGiveRecordsWithoutCrashing) {
  ticket("empty.tic", "");
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage += static_cast<char>((i * 7919 + 13) & 0xFF);
  ticket("junk.tic", garbage);
  ticket("nul.tic", std::string("Area \0\x01\x0D\x0A"
                                "Size 5",
                                15));
  ticket("long.tic", "Areadesc " + std::string(100000, 'd') + "\rArea LONG");
  ticket("verylongname_of_a_ticket.tic", "Area LN\n");
  ScanCounts c = scan();
  EXPECT_EQ(c.recorded, 5);
  std::map<std::string, TicRecord> byArea;
  for (const TicRecord& r : records(paths.stat)) byArea[r.area.str()] = r;
  EXPECT_TRUE(byArea.count("??"));
  EXPECT_EQ(byArea["??"].size, 5);
  EXPECT_EQ(byArea["LONG"].areaDesc.str(), std::string(246, 'd'));
  EXPECT_TRUE(byArea.count("LN"));
  EXPECT_TRUE(logged("\x88\xAC\xEF \xE4\xA0\xA9\xAB\xA0 verylongname_of_a_ticket.tic"));
  EXPECT_EQ(dir.read("dupes.fk").size(), 4 * kDupeRecordSize);  // the long name is not stored
  for (const TicRecord& r : records(paths.stat)) {
    for (char ch : r.area.view()) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\t');
    for (char ch : r.areaDesc.view()) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\t');
  }
}

TEST_F(TicScanTest, TornStoresFromACrashAreMendedByTheNextScan) {
  dir.write("stat.fk", std::string(552 + 300, '\0'));
  dir.write("dupes.fk", std::string("\x05"
                                    "A.TIC\0\0\0\0\0\0\0"
                                    "\x05"
                                    "B.T",
                                    17));
  ticket("b.tic", "Area B\n");
  EXPECT_EQ(scan().recorded, 1);
  EXPECT_EQ(dir.read("stat.fk").size(), 2 * kTicRecordSize);
  EXPECT_EQ(dir.read("dupes.fk"), std::string("\x05"
                                              "A.TIC\0\0\0\0\0\0\0"
                                              "\x05"
                                              "b.tic\0\0\0\0\0\0\0",
                                              26));
  EXPECT_EQ(count("[err] stat.fk: "), 1u);
  EXPECT_EQ(count("[err] dupes.fk: "), 1u);
  EXPECT_EQ(records(paths.stat).back().area.str(), "B");
}

// Real tickets from other programs (tic/testdata), recorded under their own names.
TEST_F(TicScanTest, RealTicketsGiveTheRecordsASysopExpects) {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  const std::string here = __FILE__;
  const std::string samples = source != nullptr ? std::string(source) + "/tic/testdata/"
                                                : here.substr(0, here.find_last_of('/') + 1) + "testdata/";
  for (const char* name : {"golden-nasa-ap200111.tic", "wwiv-fixture-fsxinfo.tic",
                           "wwiv-fixture-hobbynet-fragment.tic", "fsc0087-via-examples.txt"}) {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(realFs.open(samples + name, {platform::OpenMode::kRead}, &f), 0) << name;
    std::string bytes(4096, '\0');
    std::size_t got = 0;
    ASSERT_EQ(f->read(bytes.data(), bytes.size(), &got), 0);
    bytes.resize(got);
    ticket(name, bytes);
  }
  ScanCounts c = scan();
  EXPECT_EQ(c.recorded, 3);  // the .txt file is no ticket

  struct Want {
    const char* area;
    const char* areaDesc;
    FidoAddr from, origin, to;
    int32_t size;
  };
  const Want wants[] = {
      {"NASA", "", {2, 5023, 24, 0}, {1, 153, 757, 0}, {2, 5023, 24, 3752}, 2770507},
      {"fsx_info", "Weekly Infopacks (fsxNet, etc.)", {21, 2, 100, 0}, {21, 1, 1, 0}, {21, 2, 115, 0}, 125210},
      {"[HNET] INFO", "", {954, 895, 1, 0}, {954, 895, 1, 0}, {954, 895, 5, 0}, 0},
  };
  std::map<std::string, TicRecord> byArea;
  for (const TicRecord& r : records(paths.stat)) byArea[r.area.str()] = r;
  ASSERT_EQ(byArea.size(), 3u);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.area);
    ASSERT_TRUE(byArea.count(w.area));
    const TicRecord& r = byArea[w.area];
    EXPECT_EQ(r.areaDesc.str(), w.areaDesc);
    EXPECT_EQ(r.from, w.from);
    EXPECT_EQ(r.origin, w.origin);
    EXPECT_EQ(r.to, w.to);
    EXPECT_EQ(r.size, w.size);
    EXPECT_EQ(r.stamp, (util::DateTimeRec{2002, 12, 20, 13, 14, 16}));
  }
}

// Tickets read ahead on worker threads: the stores, the log and what is
// left in the inbound are byte for byte those of a scan on one thread, with
// dupes from the store and from the same listing, an entry that does not
// open and tickets longer than one read among them.
TEST_F(TicScanTest, ReadingAheadOnThreadsChangesNothing) {
  struct Outcome {
    std::string stat, dupes, out, err;
    std::vector<std::string> left;
    bool operator==(const Outcome&) const = default;
  };
  const auto run = [this](unsigned threads, bool killTic) -> Outcome {
    std::filesystem::remove_all(dir.file("in"));
    std::filesystem::create_directory(dir.file("in"));
    ::unlink(paths.stat.c_str());
    dir.write("dupes.fk", std::string("\x07OLD.TIC", 8) + std::string(5, '\0'));
    for (int i = 0; i < 300; ++i) {
      std::string text = "Area A" + std::to_string(i % 7) + "\r\nFrom 2:5020/" + std::to_string(i) + "\r\n";
      if (i % 50 == 0) text += std::string(20000, 'p') + "\r\nSize 5\r\n";  // longer than one read
      ticket("t" + std::to_string(i) + ".tic", text);
    }
    ticket("old.tic", "Area OLD\r\n");
    ticket("T7.TIC", "Area SAME\r\n");  // a dupe of t7.tic within the listing
    EXPECT_EQ(::mkdir(dir.file("in/sub.tic").c_str(), 0755), 0);
    EXPECT_EQ(::symlink("nowhere", dir.file("in/gone.tic").c_str()), 0);
    platform::Platform real{realFs, clock, console};
    console.clear();
    DupeStore store(realFs, log, paths.dupes, threads);
    scanTics(real, log, store, paths.stat, dir.file("in/"), "*.tic", {.killTic = killTic, .threads = threads});
    store.closeAppends();
    Outcome o{dir.read("stat.fk"), dir.read("dupes.fk"), console.output(), console.errors(), {}};
    for (const auto& e : std::filesystem::directory_iterator(dir.file("in")))
      o.left.push_back(e.path().filename().string());
    std::sort(o.left.begin(), o.left.end());
    return o;
  };
  for (bool killTic : {false, true}) {
    SCOPED_TRACE(killTic);
    const Outcome one = run(1, killTic);
    EXPECT_EQ(one.stat.size(), 300 * kTicRecordSize);  // one of t7.tic and T7.TIC is a dupe
    for (unsigned threads : {2u, 4u}) {
      SCOPED_TRACE(threads);
      EXPECT_TRUE(run(threads, killTic) == one);
    }
  }
  const std::vector<TicRecord> recs = records(paths.stat);
  EXPECT_EQ(std::count_if(recs.begin(), recs.end(), [](const TicRecord& r) { return r.size == 5; }), 6);
}

}  // namespace
}  // namespace tic
