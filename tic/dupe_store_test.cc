#include "tic/dupe_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "tic/testing/short_reads.h"
#include "tic/testing/tic_fixture.h"

namespace tic {
namespace {

using testing::TicFixture;

// One stored name as the file holds it.
std::string dupeRecord(std::string_view name, char filler = '\0') {
  std::string r(kDupeRecordSize, filler);
  r[0] = static_cast<char>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) r[1 + i] = name[i];
  return r;
}

// The answer of reading the whole file from its first record for every
// check: the reference that the store's answers must agree with.
bool linearIsNew(const std::string& file, std::string_view name) {
  const std::string want = util::upperCase866(name).str();
  for (std::size_t at = 0; at + kDupeRecordSize <= file.size(); at += kDupeRecordSize) {
    std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(file[at]), kDupeNameLength);
    if (util::upperCase866(file.substr(at + 1, len)).str() == want) return false;
  }
  return true;
}

class DupeStoreTest : public TicFixture {
 protected:
  DupeStore store{fs, log, paths.dupes};
};

TEST_F(DupeStoreTest, NameMetAgainInAnyCaseIsADupe) {
  dir.write("dupes.fk", dupeRecord("AAAA.TIC") + dupeRecord("R50STAT.TIC", 'x') + dupeRecord("CCC.TIC"));
  EXPECT_FALSE(store.isNewTic("r50stat.tic", true));
  EXPECT_TRUE(logged(
      "\x94\xA0\xA9\xAB r50stat.tic \xE3\xA6\xA5 \xAE\xA1\xE0\xA0\xA1\xA0\xE2\xEB\xA2\xA0\xAB\xE1\xEF...\n"));
  EXPECT_FALSE(store.isNewTic("Ccc.Tic", true));
  EXPECT_TRUE(store.isNewTic("R50STAT.TI", true));
  EXPECT_TRUE(store.isNewTic("OTHER.TIC", true));
  // Cyrillic small letters match their capitals.
  dir.write("dupes.fk", dupeRecord("\x80\x9F.TIC"));
  DupeStore fresh(fs, log, paths.dupes);
  EXPECT_FALSE(fresh.isNewTic("\xA0\xEF.tic", true));
}

TEST_F(DupeStoreTest, RememberedNamesAreDupesAtOnceAndOnDisk) {
  EXPECT_TRUE(store.isNewTic("A.TIC", true));
  store.rememberTic("A.TIC", false);
  EXPECT_FALSE(store.isNewTic("a.tic", true));
  store.rememberTic("b.tic", true);
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("A.TIC") + dupeRecord("b.tic"));
  DupeStore nextRun(fs, log, paths.dupes);
  EXPECT_FALSE(nextRun.isNewTic("B.TIC", true));
}

TEST_F(DupeStoreTest, WithDupeCheckOffEveryTicketIsNewAndStillRemembered) {
  dir.write("dupes.fk", dupeRecord("A.TIC"));
  EXPECT_TRUE(store.isNewTic("A.TIC", false));
  store.rememberTic("A.TIC", false);
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("A.TIC") + dupeRecord("A.TIC"));
  EXPECT_FALSE(store.isNewTic("A.TIC", true));  // checking again: a dupe
  EXPECT_EQ(console.output().find("[err]"), std::string::npos);
}

// A record holds 12 bytes of name, so a longer name can never be found
// again; stored cut, it would make the ticket of those 12 bytes a dupe.
TEST_F(DupeStoreTest, LongNamesAreNeitherStoredNorFound) {
  const std::string name = "LONGFILENAME.TIC";  // 16 characters
  EXPECT_TRUE(store.isNewTic(name, true));
  EXPECT_TRUE(logged("\x88\xAC\xEF \xE4\xA0\xA9\xAB\xA0 LONGFILENAME.TIC"));
  store.rememberTic(name, false);
  store.rememberTic(std::string(255, 'x'), true);
  store.closeAppends();
  EXPECT_EQ(dir.read("dupes.fk"), "");
  EXPECT_TRUE(store.isNewTic(name, true));
  EXPECT_TRUE(store.isNewTic("longfilename", true));  // its first 12 bytes are another ticket
  DupeStore fresh(fs, log, paths.dupes);
  EXPECT_TRUE(fresh.isNewTic("LONGFILENAME", true));
  const std::string twelve = "ABCDEFGH.TIC";
  store.rememberTic(twelve, false);
  EXPECT_FALSE(store.isNewTic(twelve, true));
  store.closeAppends();
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord(twelve));
}

TEST_F(DupeStoreTest, TornTailIsNoNameAndIsCutBeforeTheNextAppend) {
  dir.write("dupes.fk", dupeRecord("A.TIC") + std::string("\x05"
                                                          "B.TI",
                                                          5));
  EXPECT_TRUE(store.isNewTic("B.TI", true));
  EXPECT_FALSE(store.isNewTic("A.TIC", true));
  store.rememberTic("C.TIC", false);
  EXPECT_TRUE(logged("[err] dupes.fk: "));
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("A.TIC") + dupeRecord("C.TIC"));
}

TEST_F(DupeStoreTest, LengthByteAboveTwelveReadsTwelve) {
  std::string rec = dupeRecord("ABCDEFGHIJKL");
  rec[0] = static_cast<char>(200);
  dir.write("dupes.fk", rec);
  EXPECT_FALSE(store.isNewTic("abcdefghijkl", true));
}

TEST_F(DupeStoreTest, NoStoreOrUnreadableStoreMeansNew) {
  EXPECT_TRUE(store.isNewTic("A.TIC", true));
  EXPECT_FALSE(dir.exists("dupes.fk"));
  dir.write("dupes.fk", dupeRecord("A.TIC"));
  fs.failOpen("dupes.fk", EACCES);
  DupeStore locked(fs, log, paths.dupes);
  EXPECT_TRUE(locked.isNewTic("A.TIC", true));
  EXPECT_THROW(locked.rememberTic("B.TIC", false), platform::FatalError);
  healFileSystem();
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("A.TIC"));
}

TEST_F(DupeStoreTest, FailingAppendEndsTheRun) {
  fs.failWrite(1, ENOSPC);
  EXPECT_THROW(store.rememberTic("A.TIC", false), platform::FatalError);
}

// The store stays open from the first append of a scan to closeAppends; a
// later append opens it again, after whatever was written meanwhile.
TEST_F(DupeStoreTest, AppendsShareOneOpenUntilClosedAndAFailingCloseEndsTheRun) {
  dir.write("dupes.fk", "");
  fs.resetCounts();
  store.closeAppends();  // nothing appended: nothing to close
  store.rememberTic("A.TIC", false);
  store.rememberTic("B.TIC", false);
  EXPECT_EQ(fs.calls(platform::testing::FsOp::kOpen), 1);
  fs.failCall(platform::testing::FsOp::kClose, 1, EIO);
  EXPECT_THROW(store.closeAppends(), platform::FatalError);
  healFileSystem();
  dir.write("dupes.fk", dir.read("dupes.fk") + dupeRecord("OTHER.TIC") + "x");  // another run, torn
  store.rememberTic("C.TIC", false);
  store.closeAppends();
  EXPECT_EQ(dir.read("dupes.fk"),
            dupeRecord("A.TIC") + dupeRecord("B.TIC") + dupeRecord("OTHER.TIC") + dupeRecord("C.TIC"));
  EXPECT_FALSE(store.isNewTic("c.tic", true));
}

// Names kept for later count at once and go out together in one write;
// those still kept when the store goes are dropped, never written.
TEST_F(DupeStoreTest, KeptNamesCountAtOnceAndGoOutInOneWrite) {
  dir.write("dupes.fk", dupeRecord("OLD.TIC"));
  {
    DupeStore batch(fs, log, paths.dupes);
    batch.rememberLater("A.TIC");
    batch.rememberLater("b.tic");
    EXPECT_FALSE(batch.isNewTic("a.tic", true));
    EXPECT_FALSE(batch.isNewTic("B.TIC", true));
    EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("OLD.TIC"));
    fs.resetCounts();
    batch.flushAppends();
    EXPECT_EQ(fs.calls(platform::testing::FsOp::kWrite), 1);
    batch.rememberLater("C.TIC");
  }
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("OLD.TIC") + dupeRecord("A.TIC") + dupeRecord("b.tic"));
  // A write torn halfway is cut off again: whole names only.
  DupeStore torn(fs, log, paths.dupes);
  torn.rememberLater("D.TIC");
  torn.rememberLater("E.TIC");
  fs.tearWrites(kDupeRecordSize + 2);
  fs.failWrite(1, ENOSPC);
  EXPECT_THROW(torn.flushAppends(), platform::FatalError);
  healFileSystem();
  EXPECT_EQ(dir.read("dupes.fk"), dupeRecord("OLD.TIC") + dupeRecord("A.TIC") + dupeRecord("b.tic"));
}

TEST_F(DupeStoreTest, AnswersAgreeWithAWholeFileReadAtEveryStep) {
  std::mt19937 rng(12345);
  const char* pool[] = {
      "a.tic", "A.TIC", "b.tic", "\xA0\xA1.tic", "\x80\x81.TIC", "LONGERNAME01.TIC", "LONGERNAME01",
      "c.TiC", "",      "x"};
  std::string seed;
  for (int i = 0; i < 5; ++i) seed += dupeRecord(pool[rng() % 10], static_cast<char>(rng()));
  dir.write("dupes.fk", seed);
  for (int step = 0; step < 300; ++step) {
    const char* name = pool[rng() % 10];
    const bool check = rng() % 4 != 0;
    SCOPED_TRACE(std::string("step ") + std::to_string(step) + " " + name);
    if (rng() % 8 == 0) {  // a scan's listing: some names settled ahead, in one read
      std::vector<std::string> listing;
      for (int k = static_cast<int>(rng() % 4); k >= 0; --k) listing.push_back(pool[rng() % 10]);
      store.expect(listing);
    }
    const bool want = !check || linearIsNew(dir.read("dupes.fk"), name);
    ASSERT_EQ(store.isNewTic(name, check), want);
    if (rng() % 2 == 0) store.rememberTic(name, false);
  }
}

// The listing's names are settled by one read of a store larger than one
// block of that read, on one thread and in stretches on several; names at
// its first and last records and at the ends of every stretch count.
TEST_F(DupeStoreTest, ExpectedNamesAreFoundAnywhereInALargeStore) {
  constexpr int kNames = 1000000;
  std::string bytes(static_cast<std::size_t>(kNames) * kDupeRecordSize, 'z');
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "F" + std::to_string(i) + ".TIC";
    std::copy(name.begin(), name.end(), bytes.begin() + i * static_cast<long>(kDupeRecordSize) + 1);
    bytes[static_cast<std::size_t>(i) * kDupeRecordSize] = static_cast<char>(name.size());
  }
  dir.write("dupes.fk", bytes + std::string("\x03"
                                            "TO",
                                            3));  // and a torn tail
  std::vector<std::string> listing = {"f0.tic", "F999999.TIC",  "f80660.Tic",      "NEW.TIC",
                                      "TO",     "F1000000.TIC", "LONGFILENAME.TIC"};
  std::vector<bool> want = {false, false, false, true, true, true, true};
  for (int parts : {2, 3, 8})
    for (int k = 1; k < parts; ++k)
      for (int at : {kNames * k / parts - 1, kNames * k / parts}) {
        listing.push_back("f" + std::to_string(at) + ".tic");
        want.push_back(false);
      }
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    DupeStore large(realFs, log, paths.dupes, threads);
    large.expect(listing);
    for (std::size_t i = 0; i < listing.size(); ++i) {
      SCOPED_TRACE(listing[i]);
      EXPECT_EQ(large.isStored(listing[i]), !want[i]);
      EXPECT_EQ(large.isNewTic(listing[i], true), want[i]);
    }
    large.rememberLater("NEW.TIC");
    EXPECT_TRUE(large.isStored("new.tic"));
    EXPECT_FALSE(large.isNewTic("new.tic", true));
  }
}

// Every byte, in a short name (the filter folds the whole key) and in the
// first eight of a long one (the filter folds the head): a name stored in
// one letter case is found asked in the other, as a linear scan finds it.
TEST_F(DupeStoreTest, EveryByteFoldsAsTheCodePageCapitalizes) {
  for (bool storedSmall : {true, false}) {
    SCOPED_TRACE(storedSmall ? "stored as it is, asked in capitals" : "stored in capitals, asked as it is");
    std::string file;
    std::vector<std::string> asked;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      for (std::string name : {std::string(1, c) + "X.T", "ABCDEFG" + std::string(1, c) + ".T"}) {
        const std::string upper = util::upperCase866(name).str();
        file += dupeRecord(storedSmall ? name : upper);
        asked.push_back(storedSmall ? upper : name);
      }
    }
    dir.write("dupes.fk", file);
    DupeStore fresh(fs, log, paths.dupes);
    fresh.expect(asked);
    for (const std::string& name : asked) {
      SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(name.size() == 4 ? name[0] : name[7])));
      ASSERT_FALSE(linearIsNew(file, name));
      EXPECT_TRUE(fresh.isStored(name));
    }
  }
}

// Reads that answer fewer bytes than asked, not whole records: every name
// of the store is still read at its own record.
TEST_F(DupeStoreTest, ShortReadsKeepTheRecordsAligned) {
  std::string file;
  std::vector<std::string> listing;
  for (int i = 0; i < 2000; ++i) {
    file += dupeRecord("N" + std::to_string(i) + ".TIC");
    if (i % 97 == 0) listing.push_back("n" + std::to_string(i) + ".tic");
  }
  dir.write("dupes.fk", file);
  testing::ShortReadFileSystem shortReads(realFs, 100);
  DupeStore throughShortReads(shortReads, log, paths.dupes);
  throughShortReads.expect(listing);
  for (const std::string& name : listing) EXPECT_TRUE(throughShortReads.isStored(name)) << name;
}

// The settle's read through a file system that fails one call: a failed
// read or seek in any thread ends the run with its error; a handle that does
// not open makes one thread fewer and the same answers; a file system that
// serves no threads is read through one handle.
TEST_F(DupeStoreTest, AFailureInAnyThreadOfTheSettleEndsTheRun) {
  using platform::testing::FsOp;
  constexpr int kNames = 1000000;
  std::string bytes;
  bytes.reserve(kNames * kDupeRecordSize);
  for (int i = 0; i < kNames; ++i) bytes += dupeRecord("F" + std::to_string(i % 1000) + ".TIC");
  dir.write("dupes.fk", bytes);
  const std::vector<std::string> listing = {"NEW.TIC", "f999.tic", "F0.TIC"};
  struct Case {
    bool threads;  // the file system serves threads
    FsOp op;
    int nth;
    const char* failure;  // the fatal error's detail; nullptr: the answers come
    int opens;            // calls of open, when the answers come
  };
  const Case cases[] = {
      {true, FsOp::kRead, 1, "read ", 0},  {true, FsOp::kRead, 5, "read ", 0},
      {true, FsOp::kSeek, 1, "seek ", 0},  {true, FsOp::kSeek, 2, "seek ", 0},
      {true, FsOp::kOpen, 2, nullptr, 2},  {true, FsOp::kOpen, 0, nullptr, 3},
      {false, FsOp::kOpen, 0, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.nth));
    healFileSystem();
    fs.serveThreads(c.threads);
    fs.resetCounts();
    fs.failCall(c.op, c.nth, EIO);
    DupeStore threaded(fs, log, paths.dupes, 3);
    if (c.failure == nullptr) {
      threaded.expect(listing);
      EXPECT_EQ(fs.calls(FsOp::kOpen), c.opens);
      EXPECT_FALSE(threaded.isStored("NEW.TIC"));
      EXPECT_TRUE(threaded.isStored("F999.TIC"));
      EXPECT_TRUE(threaded.isStored("f0.tic"));
      continue;
    }
    try {
      threaded.expect(listing);
      ADD_FAILURE() << "no failure";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(e.code, EIO);
      EXPECT_EQ(e.detail.rfind(c.failure + paths.dupes + ": ", 0), 0u) << e.detail;
    }
  }
  fs.serveThreads(false);
}

TEST_F(DupeStoreTest, PurgeDeletesTheStoreOrSaysItIsMissing) {
  dir.write("dupes.fk", dupeRecord("A.TIC"));
  util::RunEnd end = purgeDupes(fs, log, paths.dupes);
  EXPECT_TRUE(end.closeLog);
  EXPECT_EQ(end.exitStatus, 0);
  EXPECT_FALSE(dir.exists("dupes.fk"));
  EXPECT_TRUE(logged("\x93\xA4\xA0\xAB\xEF\xA5\xAC \xE4\xA0\xA9\xAB \xE1 \xA4\xE3\xAF\xA0\xAC\xA8...\n"));
  console.clear();
  end = purgeDupes(fs, log, paths.dupes);
  EXPECT_TRUE(end.closeLog);
  EXPECT_TRUE(logged("\x94\xA0\xA9\xAB \xE1 \xA4\xE3\xAF\xA0\xAC\xA8 \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD..\n"));
  dir.write("dupes.fk", dupeRecord("A.TIC"));
  fs.failRemove(EACCES);
  EXPECT_THROW(purgeDupes(fs, log, paths.dupes), platform::FatalError);
  healFileSystem();
  EXPECT_TRUE(dir.exists("dupes.fk"));
}

}  // namespace
}  // namespace tic
