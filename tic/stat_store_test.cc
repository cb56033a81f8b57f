/*
 * Checks appending to the statistics store and purging it by age, against files the tests write
 * themselves and read back afterwards. A typical test lays down encoded records, runs StatAppender
 * or purgeStats, then compares the areas left in the file, in file order, with the ones expected.
 * The fixture's file system can be told to fail a chosen call, and healFileSystem has to follow
 * before the file is used normally again. The purge tests depend on the fixture's clock, since a
 * record's age is counted from its date.
 */
#include "tic/stat_store.h"
#include "tic/record_file_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "tic/testing/tic_fixture.h"

namespace tic {
namespace {

using testing::TicFixture;

// The time of day is fixed because the purge compares only year, month and day. The area is what
// most tests recognise a record by.
TicRecord stamped(int year, int month, int day, const char* area = "A") {
  TicRecord r;
  r.area = area;
  r.size = day;
  r.stamp = {static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day), 10, 0, 0};
  return r;
}

class StatStoreTest : public TicFixture {
 protected:
  // Replaces the whole store. tail goes after the last record as raw bytes, so a length that is no
  // multiple of 552 gives a torn store.
  void writeStore(std::initializer_list<TicRecord> recs, std::string_view tail = {}) {
    std::string bytes;
    for (const TicRecord& r : recs) {
      TicRecordBytes b = encodeTicRecord(r);
      bytes.append(b.begin(), b.end());
    }
    bytes += tail;
    dir.write("stat.fk", bytes);
  }
  // Reads the store again at each call, so a test can look at it while an appender is still open.
  std::vector<std::string> areas() {
    std::vector<std::string> out;
    for (const TicRecord& r : records(paths.stat)) out.push_back(r.area.str());
    return out;
  }
};

TEST_F(StatStoreTest, AppendsAfterTheRecordsAlreadyThere) {
  writeStore({stamped(2002, 12, 1, "OLD")});
  StatAppender a(fs, log, paths.stat);
  a.append(stamped(2002, 12, 2, "NEW1"));
  a.append(stamped(2002, 12, 3, "NEW2"));
  a.close();
  EXPECT_EQ(areas(), (std::vector<std::string>{"OLD", "NEW1", "NEW2"}));
  EXPECT_EQ(dir.read("stat.fk").size(), 3 * kTicRecordSize);
  EXPECT_EQ(console.output(), "");
}

// Both appenders open when the file holds 552 bytes, so both start with the same end. A1 then
// fills bytes 552 to 1103, and B1 has to land at 1104 although b took its end before that: the end
// noted at opening cannot alone decide where a batch goes.
TEST_F(StatStoreTest, TwoWritersThatIgnoreTheRunLockOverwriteNoRecord) {
  writeStore({stamped(2002, 12, 1, "OLD")});
  StatAppender a(fs, log, paths.stat);
  StatAppender b(fs, log, paths.stat);
  a.append(stamped(2002, 12, 2, "A1"));
  b.append(stamped(2002, 12, 2, "B1"));
  a.append(stamped(2002, 12, 3, "A2"));
  b.append(stamped(2002, 12, 3, "B2"));
  a.close();
  b.close();
  EXPECT_EQ(areas(), (std::vector<std::string>{"OLD", "A1", "B1", "A2", "B2"}));
}

TEST_F(StatStoreTest, CreatesAMissingStoreEmpty) {
  StatAppender a(fs, log, paths.stat);
  a.close();
  EXPECT_TRUE(dir.exists("stat.fk"));
  EXPECT_EQ(dir.read("stat.fk"), "");
  EXPECT_TRUE(records(paths.stat).empty());
}

TEST_F(StatStoreTest, TornTailIsReadAsWholeRecordsAndCutBeforeTheNextAppend) {
  writeStore({stamped(2002, 12, 1, "ONE"), stamped(2002, 12, 2, "TWO")}, std::string(100, '\x55'));
  {
    // The file is 2 * 552 + 100 = 1204 bytes, which gives 2 whole records and 100 bytes over. The
    // reader only counts the tail; the file keeps it until an appender opens the store.
    RecordFileReader r(fs, paths.stat, kTicRecordSize);
    ASSERT_TRUE(r.open());
    EXPECT_EQ(r.records(), 2u);
    EXPECT_EQ(r.tornBytes(), 100);
  }
  EXPECT_EQ(areas(), (std::vector<std::string>{"ONE", "TWO"}));
  StatAppender a(fs, log, paths.stat);
  // Logged by the constructor already, before any record is appended.
  EXPECT_TRUE(logged("[err] stat.fk: "));
  EXPECT_TRUE(logged("(100 \xA1\xA0\xA9\xE2).."));
  a.append(stamped(2002, 12, 3, "THREE"));
  a.close();
  // The third record starts at byte 1104, where the tail began. Were the tail left in place, the
  // record would be out of step with the 552-byte grid and read as garbage.
  EXPECT_EQ(dir.read("stat.fk").size(), 3 * kTicRecordSize);
  EXPECT_EQ(areas(), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
}

TEST_F(StatStoreTest, FailuresOfTheStoreEndTheRun) {
  writeStore({stamped(2002, 12, 1, "KEEP")});
  fs.failOpen("stat.fk", EACCES);
  // A store that may not be opened must not be taken for a missing one and created anew, which
  // would lose KEEP.
  EXPECT_THROW(StatAppender(fs, log, paths.stat), platform::FatalError);
  healFileSystem();
  StatAppender a(fs, log, paths.stat);
  fs.failWrite(1, ENOSPC);
  try {
    a.append(stamped(2002, 12, 2));
    FAIL() << "no FatalError";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.code, ENOSPC);
  }
  EXPECT_EQ(areas(), (std::vector<std::string>{"KEEP"}));  // an unopenable store is never emptied
}

// Added records go out together at flush, in one write; a write torn
// halfway is cut off again, and records still added when the appender
// goes are dropped, never written.
TEST_F(StatStoreTest, AddedRecordsGoOutInOneWriteOrNotAtAll) {
  writeStore({stamped(2002, 12, 1, "OLD")});
  {
    StatAppender a(fs, log, paths.stat);
    a.add(stamped(2002, 12, 2, "NEW1"));
    a.add(stamped(2002, 12, 3, "NEW2"));
    // add only encodes into memory, so the file still ends after OLD.
    EXPECT_EQ(areas(), (std::vector<std::string>{"OLD"}));
    fs.resetCounts();
    a.flush();
    EXPECT_EQ(fs.calls(platform::testing::FsOp::kWrite), 1);
    // Added after the flush and never flushed itself: the destructor writes nothing, so leaving
    // the block loses this record.
    a.add(stamped(2002, 12, 4, "DROPPED"));
  }
  EXPECT_EQ(areas(), (std::vector<std::string>{"OLD", "NEW1", "NEW2"}));
  StatAppender b(fs, log, paths.stat);
  b.add(stamped(2002, 12, 5, "TORN1"));
  b.add(stamped(2002, 12, 6, "TORN2"));
  // The failing write leaves 559 bytes behind, one whole record and 7 bytes of the next. Cutting
  // back to whole records would not do, as TORN1 would stay; the file must return to its length
  // before the batch, 3 * 552.
  fs.tearWrites(kTicRecordSize + 7);
  fs.failWrite(1, ENOSPC);
  EXPECT_THROW(b.flush(), platform::FatalError);
  healFileSystem();
  EXPECT_EQ(dir.read("stat.fk").size(), 3 * kTicRecordSize);
  b.append(stamped(2002, 12, 7, "AFTER"));  // the dropped ones stay dropped
  b.close();
  EXPECT_EQ(areas(), (std::vector<std::string>{"OLD", "NEW1", "NEW2", "AFTER"}));
}

// Purge: today is 21.12.2002 on the fake clock.
TEST_F(StatStoreTest, PurgeKeepsTheRecordsOfTheLastNDaysInOrder) {
  struct Row {
    const char* argument;
    std::vector<std::string> kept;
  };
  // A record stays when its age is at most n, so AGE5 stays at 5 and goes at 4, and AGE40 (11.11
  // to 21.12) stays at 40 and goes at 39. TOMORROW has age -1 and passes for any n allowed. The
  // impossible date 40.13 also counts as no older than today, since it stays even at 0. A blank or
  // a plus sign before the number is accepted.
  const Row rows[] = {
      {"-L5", {"AGE1", "AGE5", "TOMORROW", "BADDATE", "TODAY"}},
      {"-L0", {"TOMORROW", "BADDATE", "TODAY"}},
      {"-L40", {"AGE1", "AGE5", "AGE40", "TOMORROW", "BADDATE", "TODAY"}},
      {"-l 39", {"AGE1", "AGE5", "TOMORROW", "BADDATE", "TODAY"}},
      {"-L+4", {"AGE1", "TOMORROW", "BADDATE", "TODAY"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    // Written afresh for each row, because the purge before has replaced the store.
    writeStore({stamped(2002, 12, 20, "AGE1"), stamped(2002, 12, 16, "AGE5"), stamped(2002, 11, 11, "AGE40"),
                stamped(2002, 12, 22, "TOMORROW"), stamped(2002, 13, 40, "BADDATE"),
                stamped(2002, 12, 21, "TODAY")});
    console.clear();
    util::RunEnd end = purgeStats(platform, log, row.argument, paths);
    EXPECT_TRUE(end.closeLog);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(areas(), row.kept);
    EXPECT_EQ(dir.read("stat.fk").size() % kTicRecordSize, 0u);
    EXPECT_FALSE(dir.exists("temp"));
    EXPECT_TRUE(logged("\x8F\xE3\xE0\xA6\xA8\xAC"));  // "Пуржим статистику за ..."
  }
  console.clear();
  purgeStats(platform, log, "-L30", paths);
  EXPECT_TRUE(logged(" 30 \xA4\xAD\xA5\xA9..\n"));
}

// Ages count on the 365-day calendar: on 1.3.2004 the 28th of February is
// one day back and a 29th counts as today.
TEST_F(StatStoreTest, PurgeAgesIgnoreLeapDays) {
  clock.set(clock.at(2004, 3, 1));
  writeStore({stamped(2004, 2, 27, "FEB27"), stamped(2004, 2, 28, "FEB28"), stamped(2004, 2, 29, "FEB29")});
  purgeStats(platform, log, "-L1", paths);
  EXPECT_EQ(areas(), (std::vector<std::string>{"FEB28", "FEB29"}));
  // From 1.3.2003 to 1.3.2004 there are 366 real days, but 365 on this calendar, so the first
  // record is just young enough and the one of the day before is not.
  writeStore({stamped(2003, 3, 1, "365"), stamped(2003, 2, 28, "366")});
  purgeStats(platform, log, "-L365", paths);
  EXPECT_EQ(areas(), (std::vector<std::string>{"365"}));
}

TEST_F(StatStoreTest, PurgeCopiesKeptRecordsByteForByte) {
  TicRecordBytes b = encodeTicRecord(stamped(2002, 12, 20, "AREA"));
  // Lies beyond the four letters of the area, where decoding and encoding again could lose it. It
  // survives because the purge moves the raw 552 bytes.
  b[kAreaOffset + 10] = 0x77;  // bytes after the text, as an older writer left them
  dir.write("stat.fk", std::string(b.begin(), b.end()));
  purgeStats(platform, log, "-L3", paths);
  EXPECT_EQ(dir.read("stat.fk"), std::string(b.begin(), b.end()));
}

// A store of several of the purge's read blocks, runs of equal dates
// crossing the block ends: exactly the young records stay, in order.
TEST_F(StatStoreTest, PurgeOfALargeStoreKeepsTheYoungRecordsInOrder) {
  // The ages are 1, 11, 2 and 5 days.
  const int days[] = {20, 10, 19, 16};  // -L2 of 21.12.2002 keeps 20 and 19
  std::string bytes;
  std::vector<int32_t> want;
  for (int i = 0; i < 5000; ++i) {
    // Runs of 7 equal dates against blocks of 2048 records: the first block ends inside the run
    // 2044 to 2050 (day 20, kept), the second inside 4095 to 4101 (day 10, dropped). The verdict
    // remembered for the last date is thus carried over a block end both ways.
    const int day = days[(i / 7) % 4];
    TicRecord r = stamped(2002, 12, day);
    r.size = i;
    TicRecordBytes b = encodeTicRecord(r);
    bytes.append(b.begin(), b.end());
    if (day >= 19) want.push_back(i);
  }
  dir.write("stat.fk", bytes);
  purgeStats(platform, log, "-L2", paths);
  std::vector<int32_t> got;
  for (const TicRecord& r : records(paths.stat)) got.push_back(static_cast<int32_t>(r.size));
  EXPECT_EQ(got, want);
}

TEST_F(StatStoreTest, RecordStampedTomorrowSurvivesUntilItIsOlderThanN) {
  writeStore({stamped(2002, 12, 22, "TOMORROW")});
  // The ages on these days are -1, 3 and 5, all within 5; on the 28th it is 6.
  const platform::LocalTime days[] = {clock.at(2002, 12, 21), clock.at(2002, 12, 25), clock.at(2002, 12, 27)};
  for (const auto& day : days) {
    clock.set(day);
    purgeStats(platform, log, "-L5", paths);
    EXPECT_EQ(areas().size(), 1u);
  }
  clock.set(clock.at(2002, 12, 28));
  purgeStats(platform, log, "-L5", paths);
  EXPECT_TRUE(areas().empty());
}

// A negative number would keep only the records dated in the future: it is
// refused like text that is not a number.
TEST_F(StatStoreTest, BadPurgeNumberChangesNothingAndSkipsCloseLog) {
  // The lone "-" is shorter than the two characters skipped before the number, so its length must
  // be checked first. "-L-1" does parse, and would keep TOMORROW (age -1) and drop ANCIENT if it
  // were let through.
  for (const char* arg : {"-L", "-L3x", "-Lx", "-L 3 ", "-", "-L-1", "-L-5"}) {
    SCOPED_TRACE(arg);
    writeStore({stamped(2000, 1, 1, "ANCIENT"), stamped(2002, 12, 22, "TOMORROW")});
    console.clear();
    util::RunEnd end = purgeStats(platform, log, arg, paths);
    EXPECT_FALSE(end.closeLog);
    EXPECT_EQ(end.exitStatus, util::kExitFailed);
    // "Ошибка в параметре ...", on standard error
    EXPECT_NE(console.errors().find("\x8E\xE8\xA8\xA1\xAA\xA0 \xA2 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xA5"),
              std::string::npos);
    EXPECT_EQ(areas(), (std::vector<std::string>{"ANCIENT", "TOMORROW"}));
    // The number is checked before temp is created.
    EXPECT_FALSE(dir.exists("temp"));
  }
}

TEST_F(StatStoreTest, PurgeWithoutAStoreLogsAndLeavesNoTemp) {
  // The purge opens temp before it looks for the store, so it takes over this leftover and must
  // delete it again when there is nothing to purge.
  dir.write("temp", "stale");
  util::RunEnd end = purgeStats(platform, log, "-L5", paths);
  EXPECT_TRUE(end.closeLog);
  EXPECT_TRUE(logged("stat.fk \xAF\xE3\xE1\xE2.."));
  EXPECT_FALSE(dir.exists("temp"));
  EXPECT_FALSE(dir.exists("stat.fk"));
}

TEST_F(StatStoreTest, PurgeDropsATornTailWithALogLine) {
  writeStore({stamped(2002, 12, 20, "KEPT")}, "torn");
  purgeStats(platform, log, "-L5", paths);
  EXPECT_TRUE(logged("[err] stat.fk: "));
  // The tail is never copied to temp, so the renamed file is whole without any cutting.
  EXPECT_EQ(dir.read("stat.fk").size(), kTicRecordSize);
  EXPECT_EQ(areas(), (std::vector<std::string>{"KEPT"}));
}

// A purge that fails anywhere leaves the old store whole.
TEST_F(StatStoreTest, FailingPurgeLeavesTheStoreUntouched) {
  struct Row {
    const char* name;
    void (*arm)(platform::testing::FaultyFileSystem&);
    bool tempLeft;
    int status;  // the run's exit status: the system's error number
  };
  // tempLeft follows the order of the steps: when the store does not open, temp is deleted before
  // the error is raised, while a failing write, sync or rename leaves it lying there. The store is
  // the old one in each row because the rename is the step that replaces it.
  const Row rows[] = {
      {"temp cannot be created", [](auto& f) { f.failOpen("temp", EACCES); }, false, EACCES},
      // A store that is there but does not open is no missing store.
      {"stat.fk does not read", [](auto& f) { f.failOpen("stat.fk", EIO); }, false, EIO},
      {"stat.fk may not be read", [](auto& f) { f.failOpen("stat.fk", EACCES); }, false, EACCES},
      {"write of temp fails", [](auto& f) { f.failWrite(1, ENOSPC); }, true, ENOSPC},
      {"sync of temp fails", [](auto& f) { f.failSync(EIO); }, true, EIO},
      {"rename fails", [](auto& f) { f.failRename(EXDEV); }, true, EXDEV},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // OLD is due to be dropped, so a store that is equal byte for byte shows that no purge took
    // effect.
    writeStore({stamped(2002, 12, 20, "A"), stamped(2002, 12, 19, "B"), stamped(2000, 1, 1, "OLD")});
    const std::string before = dir.read("stat.fk");
    // A temp left by the row before would spoil the check of tempLeft.
    if (dir.exists("temp")) ::unlink(dir.file("temp").c_str());
    row.arm(fs);
    try {
      purgeStats(platform, log, "-L5", paths);
      ADD_FAILURE() << "no FatalError";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(e.code, row.status);
    }
    healFileSystem();
    EXPECT_FALSE(logged("stat.fk \xAF\xE3\xE1\xE2.."));
    EXPECT_EQ(dir.read("stat.fk"), before);
    EXPECT_EQ(dir.exists("temp"), row.tempLeft);
  }
}

// The new name reaches the disk too: after the rename the directory is
// synced, and a failure of that sync ends the run with the purged store in place.
TEST_F(StatStoreTest, PurgeSyncsTheDirectoryAfterItsRename) {
  writeStore({stamped(2002, 12, 20, "A"), stamped(2000, 1, 1, "OLD")});
  // Syncs of files and of directories share one count here.
  fs.failCall(platform::testing::FsOp::kSync, 2, EIO);  // temp's sync passes, the directory's fails
  try {
    purgeStats(platform, log, "-L5", paths);
    ADD_FAILURE() << "no FatalError";
  } catch (const platform::FatalError& e) {
    EXPECT_EQ(e.code, EIO);
  }
  healFileSystem();
  // The rename was done before the failure, so OLD is gone although the run ends with an error.
  EXPECT_EQ(areas(), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(dir.exists("temp"));
}

}  // namespace
}  // namespace tic
