// The stores under a failing disk: every call that a store operation makes
// to the file system fails in turn, and each time the operation either
// completes or ends the run with that error number, and the store is left
// whole (only whole records, the old ones first).
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/fatal_error.h"
#include "tic/dupe_store.h"
#include "tic/stat_store.h"
#include "tic/testing/tic_fixture.h"

namespace tic {
namespace {

using platform::testing::FsOp;
using testing::TicFixture;

constexpr FsOp kAllOps[] = {FsOp::kOpen,     FsOp::kRead,    FsOp::kWrite,    FsOp::kSeek,
                            FsOp::kTruncate, FsOp::kSync,    FsOp::kClose,    FsOp::kRename,
                            FsOp::kRemove,   FsOp::kMakeDir, FsOp::kFindFiles};
constexpr int kFault = EIO;

TicRecord stamped(int day, const char* area) {
  TicRecord r;
  r.area = area;
  r.stamp = {2002, 12, static_cast<uint16_t>(day), 10, 0, 0};
  return r;
}

std::string bytesOf(std::initializer_list<TicRecord> recs) {
  std::string out;
  for (const TicRecord& r : recs) {
    TicRecordBytes b = encodeTicRecord(r);
    out.append(b.begin(), b.end());
  }
  return out;
}

std::string dupeRecord(std::string_view name) {
  std::string r(kDupeRecordSize, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  return r;
}

// An append store after a run that appended `added` to `old` + `tail`:
// done, untouched, or cut to whole records of which the new ones are a
// prefix of `added`.
void expectWholeAppend(const std::string& now, bool ended, const std::string& old, const std::string& tail,
                       const std::string& added, std::size_t recordSize) {
  if (!ended) {
    EXPECT_EQ(now, old + added);
    return;
  }
  if (now == old + tail) return;
  EXPECT_EQ(now.size() % recordSize, 0u) << now.size();
  EXPECT_EQ(now, (old + added).substr(0, now.size()));
  EXPECT_GE(now.size(), old.size());
}

class StoreFaultTest : public TicFixture {
 protected:
  // Runs `job` once on a fresh `setUp` to count its calls of every
  // operation, then once more for each of those calls with just that call
  // failing; `check(ended)` looks at the store after each run (ended: the
  // job ended the run, with the injected error number).
  void failEveryCall(const std::function<void()>& setUp, const std::function<void()>& job,
                     const std::function<void(bool ended)>& check) {
    setUp();
    fs.resetCounts();
    job();
    int counts[std::size(kAllOps)];
    for (std::size_t i = 0; i < std::size(kAllOps); ++i) counts[i] = fs.calls(kAllOps[i]);
    int runs = 0;
    for (std::size_t i = 0; i < std::size(kAllOps); ++i) {
      for (int nth = 1; nth <= counts[i]; ++nth) {
        SCOPED_TRACE("operation " + std::to_string(i) + ", call " + std::to_string(nth));
        setUp();
        fs.failCall(kAllOps[i], nth, kFault);
        bool ended = false;
        try {
          job();
        } catch (const platform::FatalError& e) {
          ended = true;
          EXPECT_EQ(e.code, kFault);
        }
        healFileSystem();
        check(ended);
        ++runs;
      }
    }
    EXPECT_GT(runs, 0);  // the job does reach the file system
  }
};

TEST_F(StoreFaultTest, StatAppendLeavesWholeRecordsOnEveryFailure) {
  const std::string old = bytesOf({stamped(1, "OLD1"), stamped(2, "OLD2")});
  const std::string added = bytesOf({stamped(3, "NEW1"), stamped(4, "NEW2")});
  failEveryCall(
      [&] { dir.write("stat.fk", old + "torn"); },
      [&] {
        StatAppender a(fs, log, paths.stat);
        a.append(stamped(3, "NEW1"));
        a.append(stamped(4, "NEW2"));
        a.sync();
        a.close();
      },
      [&](bool ended) { expectWholeAppend(dir.read("stat.fk"), ended, old, "torn", added, kTicRecordSize); });
}

TEST_F(StoreFaultTest, DupeAppendLeavesWholeRecordsOnEveryFailure) {
  const std::string old = dupeRecord("OLD.TIC");
  const std::string added = dupeRecord("A.TIC") + dupeRecord("B.TIC");
  failEveryCall(
      [&] { dir.write("dupes.fk", old + "xy"); },
      [&] {
        DupeStore store(fs, log, paths.dupes);
        store.rememberTic("A.TIC", true);
        store.rememberTic("B.TIC", false);
      },
      [&](bool ended) { expectWholeAppend(dir.read("dupes.fk"), ended, old, "xy", added, kDupeRecordSize); });
}

// The -L purge writes a temp and renames it over the store, then syncs the
// directory: a failure at any call before the rename leaves stat.fk as it
// was, one of the directory's sync leaves it purged.
TEST_F(StoreFaultTest, StatPurgeLeavesTheStoreUnchangedOnEveryFailure) {
  const std::string before = bytesOf({stamped(20, "KEEP1"), stamped(1, "DROP"), stamped(21, "KEEP2")}) + "tail";
  const std::string purged = bytesOf({stamped(20, "KEEP1"), stamped(21, "KEEP2")});
  failEveryCall([&] { dir.write("stat.fk", before); }, [&] { purgeStats(platform, log, "-L5", paths); },
                [&](bool ended) {
                  const std::string now = dir.read("stat.fk");
                  if (ended) {
                    EXPECT_TRUE(now == before || (now == purged && !dir.exists("temp")));
                  } else {
                    // Done, or the store would not open and was left alone.
                    EXPECT_TRUE(now == purged || now == before);
                  }
                });
}

TEST_F(StoreFaultTest, DupePurgeRemovesTheStoreOrEndsTheRunKeepingIt) {
  const std::string store = dupeRecord("A.TIC");
  failEveryCall([&] { dir.write("dupes.fk", store); }, [&] { purgeDupes(fs, log, paths.dupes); },
                [&](bool ended) {
                  EXPECT_EQ(dir.exists("dupes.fk"), ended);
                  if (ended) {
                    EXPECT_EQ(dir.read("dupes.fk"), store);
                  }
                });
}

}  // namespace
}  // namespace tic
