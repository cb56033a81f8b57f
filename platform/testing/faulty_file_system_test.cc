/*
 * Checks the fault injection from both sides: the error each call answers, and what the memory
 * file system underneath holds afterwards. A table of calls drives one test through the counted
 * operations, once with a single fault and once with a sticky one; the other tests cover counts
 * across files, torn writes, the kill, failed closes and path faults. The last test runs over a
 * real directory, because it needs a base that serves threads.
 */
#include "platform/testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/mem_file_system.h"
#include "platform/testing/temp_dir.h"

namespace platform::testing {
namespace {

// One call of each operation; `file` is an open file of the system under test.
struct OpCase {
  // The counter the call is expected to use. Rows may share one, as read and readAt do.
  FsOp op;
  const char* name;
  // Has to answer 0 each time no fault strikes, since the test makes the call four times on the
  // same files. Answers of the base that only reflect an earlier round are therefore turned into
  // 0.
  std::function<int(FileSystem&, File&)> call;
};

const std::vector<OpCase>& opCases() {
  static const std::vector<OpCase> cases = {
      {FsOp::kOpen, "open",
       [](FileSystem& fs, File&) {
         // Dropped without close(), so a row such as this adds nothing to the close count.
         std::unique_ptr<File> f;
         return fs.open("/d/a", {OpenMode::kRead, false}, &f);
       }},
      {FsOp::kRead, "read",
       [](FileSystem&, File& f) {
         char c;
         std::size_t got;
         return f.read(&c, 1, &got);
       }},
      {FsOp::kWrite, "write",
       [](FileSystem&, File& f) {
         std::size_t put;
         return f.write("w", 1, &put);
       }},
      {FsOp::kRead, "readAt",
       [](FileSystem&, File& f) {
         char c;
         std::size_t got;
         return f.readAt(1, &c, 1, &got);
       }},
      {FsOp::kWrite, "writeAt",
       [](FileSystem&, File& f) {
         std::size_t put;
         return f.writeAt(2, "w", 1, &put);
       }},
      {FsOp::kSeek, "seek", [](FileSystem&, File& f) { return f.seek(0); }},
      {FsOp::kTruncate, "truncate", [](FileSystem&, File& f) { return f.truncate(); }},
      {FsOp::kSync, "sync", [](FileSystem&, File& f) { return f.sync(); }},
      {FsOp::kClose, "close",
       [](FileSystem& fs, File&) {
         std::unique_ptr<File> f;
         fs.open("/d/a", {OpenMode::kRead, false}, &f);
         // The answer -1 matches neither 0 nor EIO, so an open that fails here shows up as a test
         // failure instead of a null dereference.
         return f ? f->close() : -1;
       }},
      {FsOp::kRename, "rename", [](FileSystem& fs, File&) { return fs.rename("/d/a", "/d/a"); }},
      {FsOp::kRename, "renameNoReplace",
       [](FileSystem& fs, File&) {
         int err = fs.renameNoReplace("/d/a", "/d/a");  // the base answers: the name is taken
         // EEXIST proves that the call got past the fault and reached the base. An injected EIO is
         // passed on unchanged.
         return err == EEXIST ? 0 : err;
       }},
      {FsOp::kSync, "syncDir", [](FileSystem& fs, File&) { return fs.syncDir("/d"); }},
      {FsOp::kLock, "tryLock",
       [](FileSystem& fs, File&) {
         std::unique_ptr<FileLock> lock;
         return fs.tryLock("/d/run.lock", &lock);
       }},
      {FsOp::kRemove, "remove",
       [](FileSystem& fs, File&) {
         fs.rename("/d/a", "/d/gone");  // keep /d/a for the next call
         // Once an earlier round has removed the file, the base answers ENOENT, which counts as
         // getting through. The rename before it has its own counter and does not disturb the one
         // under test.
         int err = fs.remove("/d/gone");
         return err == ENOENT ? 0 : err;
       }},
      {FsOp::kMakeDir, "makeDir",
       [](FileSystem& fs, File&) {
         int err = fs.makeDir("/d/sub");
         // Clears the way for the next round; it counts as a remove, not as a makeDir.
         fs.remove("/d/sub");
         return err == EEXIST ? 0 : err;
       }},
      {FsOp::kFindFiles, "findFiles",
       [](FileSystem& fs, File&) {
         std::vector<DirEntry> e;
         return fs.findFiles("/d/*.*", 0, &e);
       }},
      {FsOp::kStat, "stat",
       [](FileSystem& fs, File&) {
         FileInfo info;
         return fs.stat("/d/a", &info);
       }},
      {FsOp::kSize, "size",
       [](FileSystem&, File& f) {
         int64_t size = 0;
         return f.size(&size);
       }},
      {FsOp::kSize, "sizeAtOpen",
       [](FileSystem&, File& f) {
         int64_t size = 0;
         return f.sizeAtOpen(&size);
       }},
  };
  return cases;
}

TEST(FaultyFileSystemTest, FailsTheNthCallOnceOrFromThenOn) {
  for (const OpCase& c : opCases()) {
    for (bool sticky : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sticky ? " sticky" : " once"));
      MemFileSystem mem;
      ASSERT_TRUE(mem.makeDirs("/d"));
      ASSERT_TRUE(mem.setFile("/d/a", "abc"));
      FaultyFileSystem fs(mem);
      std::unique_ptr<File> file;
      // Opened before the fault is armed, so that in the open row this call does not use up the
      // countdown.
      ASSERT_EQ(fs.open("/d/a", {OpenMode::kReadWrite, false}, &file), 0);
      fs.failCall(c.op, 2, EIO, sticky);
      // Setup has already made one open, so the count is compared with this value and not with 0.
      const int before = fs.calls(c.op);
      EXPECT_EQ(c.call(fs, *file), 0);
      EXPECT_EQ(c.call(fs, *file), EIO);
      // The third call tells the two kinds apart: a single fault is spent by now, a sticky one
      // still fails.
      EXPECT_EQ(c.call(fs, *file), sticky ? EIO : 0);
      EXPECT_GE(fs.calls(c.op) - before, 3);
      fs.heal();
      EXPECT_EQ(c.call(fs, *file), 0);
    }
  }
}

TEST(FaultyFileSystemTest, CountsCallsAcrossFilesAndFailedWritesPutNothing) {
  MemFileSystem mem;
  FaultyFileSystem fs(mem);
  std::unique_ptr<File> a, b;
  ASSERT_EQ(fs.open("/a", {OpenMode::kCreate, false}, &a), 0);
  ASSERT_EQ(fs.open("/b", {OpenMode::kCreate, false}, &b), 0);
  // The writes are numbered across both files: a makes 1 and 3, b makes 2 and 4, so failure starts
  // at a's second write.
  fs.diskFull(3);
  std::size_t put = 9;
  EXPECT_EQ(a->write("1", 1, &put), 0);
  EXPECT_EQ(b->write("2", 1, &put), 0);
  EXPECT_EQ(a->write("3", 1, &put), ENOSPC);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(b->write("4", 1, &put), ENOSPC);
  // Two writes that went through and two that failed.
  EXPECT_EQ(fs.calls(FsOp::kWrite), 4);
  EXPECT_EQ(fs.calls(FsOp::kOpen), 2);
  // Read from the base directly, which shows that the failed writes left no byte behind.
  EXPECT_EQ(mem.file("/a"), "1");
  EXPECT_EQ(mem.file("/b"), "2");
  fs.resetCounts();
  EXPECT_EQ(fs.calls(FsOp::kWrite), 0);
}

// A torn write puts the first bytes asked for, then fails; heal ends it.
TEST(FaultyFileSystemTest, TornWritesPutTheirFirstBytes) {
  MemFileSystem mem;
  FaultyFileSystem fs(mem);
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.open("/a", {OpenMode::kCreate, false}, &f), 0);
  fs.tearWrites(3);
  fs.failCall(FsOp::kWrite, 1, ENOSPC);
  std::size_t put = 0;
  EXPECT_EQ(f->write("12345", 5, &put), ENOSPC);
  EXPECT_EQ(put, 3u);
  // The tear size is still 3 here, but it matters only to a write that fails.
  EXPECT_EQ(f->write("ab", 2, &put), 0);  // the fault struck once
  fs.failCall(FsOp::kWrite, 1, ENOSPC);
  EXPECT_EQ(f->write("x", 1, &put), ENOSPC);  // fewer bytes than the tear: all of them
  fs.heal();
  fs.failCall(FsOp::kWrite, 1, ENOSPC);
  // heal() has set the tear back to 0, so this failing write puts nothing.
  EXPECT_EQ(f->write("yz", 2, &put), ENOSPC);
  EXPECT_EQ(put, 0u);
  // Made up of 123 from the torn write, ab from the good one and x from the short one.
  EXPECT_EQ(mem.file("/a"), "123abx");
  // A positional write tears at its own position.
  fs.tearWrites(2);
  fs.failCall(FsOp::kWrite, 1, ENOSPC);
  EXPECT_EQ(f->writeAt(1, "QRS", 3, &put), ENOSPC);
  EXPECT_EQ(put, 2u);
  // Only Q and R land, at positions 1 and 2, replacing the 2 and 3; the rest of the file stays.
  EXPECT_EQ(mem.file("/a"), "1QRabx");
}

// From the kill on no call changes the disk; reads and plain opens go on.
TEST(FaultyFileSystemTest, AKillStopsEveryChangeFromItsCallOn) {
  MemFileSystem mem;
  ASSERT_TRUE(mem.setFile("/a", "abc"));
  FaultyFileSystem fs(mem);
  std::unique_ptr<File> a, b;
  ASSERT_EQ(fs.open("/a", {OpenMode::kReadWrite, false}, &a), 0);  // changes nothing
  EXPECT_EQ(fs.changes(), 0);
  // Armed after the plain open, which took no step, so the write and the create below still go
  // through and the truncate is the first call refused.
  fs.killAt(3);
  std::size_t put = 0;
  EXPECT_EQ(a->write("x", 1, &put), 0);                         // 1
  EXPECT_EQ(fs.open("/b", {OpenMode::kCreate, false}, &b), 0);  // 2
  EXPECT_EQ(a->truncate(), EIO);                                // 3: the kill
  EXPECT_EQ(fs.remove("/b"), EIO);
  EXPECT_EQ(fs.rename("/a", "/c"), EIO);
  EXPECT_EQ(fs.makeDir("/d"), EIO);
  EXPECT_EQ(fs.open("/e", {OpenMode::kCreateNew, false}, &b), EIO);
  EXPECT_EQ(a->write("y", 1, &put), EIO);
  EXPECT_EQ(a->writeAt(1, "y", 1, &put), EIO);
  char c = 0;
  std::size_t got = 0;
  // Seek and read never ask changeError(), so they work on after the kill and can show what the
  // file holds.
  EXPECT_EQ(a->seek(0), 0);
  EXPECT_EQ(a->read(&c, 1, &got), 0);
  EXPECT_EQ(c, 'x');
  EXPECT_EQ(a->readAt(1, &c, 1, &got), 0);
  EXPECT_EQ(c, 'b');
  // Two changes that were made and seven that were refused: the truncate, the remove, the rename,
  // the makeDir, the second create, the write and the writeAt.
  EXPECT_EQ(fs.changes(), 9);
  EXPECT_EQ(mem.file("/a"), "xbc");
  // The create came before the kill and the remove after it, so the file is still there.
  EXPECT_TRUE(mem.file("/b").has_value());
  fs.heal();
  EXPECT_EQ(fs.remove("/b"), 0);
}

TEST(FaultyFileSystemTest, AFailedCloseStillClosesTheFile) {
  MemFileSystem mem;
  ASSERT_TRUE(mem.setFile("/a", ""));
  FaultyFileSystem fs(mem);
  std::unique_ptr<File> f, g;
  ASSERT_EQ(fs.open("/a", {OpenMode::kWrite, true}, &f), 0);
  fs.failCall(FsOp::kClose, 1, EIO);
  // f is not destroyed before the next open, so it has to be this failed close, not a destructor,
  // that let go of the file.
  EXPECT_EQ(f->close(), EIO);
  EXPECT_EQ(fs.open("/a", {OpenMode::kWrite, true}, &g), 0);  // the lock went with it
}

TEST(FaultyFileSystemTest, PathFaultsMatchTheEndOfThePath) {
  MemFileSystem mem;
  ASSERT_TRUE(mem.setFile("/stat.fk", ""));
  ASSERT_TRUE(mem.setFile("/dupes.fk", ""));
  FaultyFileSystem fs(mem);
  // Matches /stat.fk, whose last seven characters are the suffix, but not /dupes.fk. No countdown
  // is involved, so the fault holds until heal().
  fs.failOpen("stat.fk", EACCES);
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.open("/stat.fk", {OpenMode::kRead, false}, &f), EACCES);
  EXPECT_EQ(fs.open("/dupes.fk", {OpenMode::kRead, false}, &f), 0);
  fs.heal();
  EXPECT_EQ(fs.open("/stat.fk", {OpenMode::kRead, false}, &f), 0);
}

// Serving threads is asked for, and granted only over a file system that
// serves them; the Nth call fails once however the threads' calls interleave.
TEST(FaultyFileSystemTest, ServesThreadsOnlyWhenAskedAndCountsEveryThreadsCalls) {
  MemFileSystem mem;
  FaultyFileSystem overMemory(mem);
  // Asking is not enough: the answer is combined with that of the memory file system, which is
  // false.
  overMemory.serveThreads(true);
  EXPECT_FALSE(overMemory.servesThreads());

  TempDir dir;
  dir.write("a", std::string(64, 'x'));
  PosixFileSystem posix;
  FaultyFileSystem fs(posix);
  EXPECT_FALSE(fs.servesThreads());
  fs.serveThreads(true);
  ASSERT_TRUE(fs.servesThreads());
  constexpr int kThreads = 8, kReads = 500;
  // The 2000th of 4000 reads, so the fault falls in the middle of the work, in whichever thread
  // gets there.
  fs.failCall(FsOp::kRead, kThreads * kReads / 2, EIO);
  std::atomic<int> failed = 0;
  {
    // Leaving this block joins the threads, so the totals checked below are final.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        // Each thread has its own file; what they share is the FaultyFileSystem with its counts.
        std::unique_ptr<File> f;
        ASSERT_EQ(fs.open(dir.file("a"), {OpenMode::kRead}, &f), 0);
        for (int i = 0; i < kReads; ++i) {
          char c;
          std::size_t got = 0;
          // The file has 64 bytes and each thread reads 500 times, so most reads find the end of
          // the file. That is no error and must not be taken for the injected one.
          if (f->read(&c, 1, &got) != 0) ++failed;
        }
      });
  }
  // Two threads that both saw the countdown reach 0 would make this 2; a lost step could make it
  // 0.
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(fs.calls(FsOp::kRead), kThreads * kReads);
  EXPECT_EQ(fs.calls(FsOp::kOpen), kThreads);
  fs.serveThreads(false);
  EXPECT_FALSE(fs.servesThreads());
}

}  // namespace
}  // namespace platform::testing
