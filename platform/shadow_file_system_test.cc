/*
 * Tests the shadow file system over an in-memory machine, over one that refuses writes, and over a
 * real temporary directory. The fixture takes a snapshot of the machine before each test and
 * compares it afterwards, so a change that leaks through fails even a test that looks at something
 * else. One test sets random writes, cuts and reads against a plain string. The last two turn to
 * the POSIX file system itself and check that its lock probes report a holder without taking or
 * making anything.
 */
#include "platform/shadow_file_system.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/forwarding_file_system.h"
#include "platform/testing/mem_file_system.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

using testing::FakeClock;
using testing::MemFileSystem;

// A failed open gives the error in the text, such as "<2>" for error 2, so a comparison with the
// expected bytes fails and shows why. One read of at most 4096 bytes is enough for the small files
// used here.
std::string readWhole(FileSystem& fs, std::string_view path, int* err = nullptr) {
  std::unique_ptr<File> f;
  int e = fs.open(path, {OpenMode::kRead}, &f);
  if (err != nullptr) *err = e;
  if (e != 0) return "<" + std::to_string(e) + ">";
  std::string text(4096, '\0');
  std::size_t got = 0;
  f->read(text.data(), text.size(), &got);
  text.resize(got);
  return text;
}

// An ASSERT in a helper returns from the helper only; the test is marked failed but goes on with
// its next line.
void writeWhole(FileSystem& fs, std::string_view path, OpenOptions options, std::string_view bytes) {
  std::unique_ptr<File> f;
  ASSERT_EQ(0, fs.open(path, options, &f)) << path;
  std::size_t put = 0;
  ASSERT_EQ(0, f->write(bytes.data(), bytes.size(), &put));
  ASSERT_EQ(0, f->close());
}

// A set, so that tests do not depend on the order of a listing.
std::set<std::string> names(FileSystem& fs, std::string_view pattern) {
  std::vector<DirEntry> entries;
  EXPECT_EQ(0, fs.findFiles(pattern, kAttrAny, &entries));
  std::set<std::string> out;
  for (const DirEntry& e : entries) out.insert(e.name);
  return out;
}

// Every path of the machine with its bytes: what must not change.
std::vector<std::pair<std::string, std::string>> snapshot(MemFileSystem& fs) {
  std::vector<std::pair<std::string, std::string>> all;
  // A path without file bytes is entered as "<dir>", so directories made or removed show up too.
  for (const std::string& p : fs.paths()) all.emplace_back(p, fs.file(p).value_or("<dir>"));
  return all;
}

// A test that changes the machine on purpose must take the snapshot again, or TearDown reports the
// change as a leak.
class ShadowTest : public ::testing::Test {
 protected:
  ShadowTest() {
    machine.makeDirs("/node/inbound");
    machine.setFile("/node/stat.fk", "12345");
    machine.setFile("/node/inbound/a.tic", "Area A\r\n");
    machine.setFile("/node/inbound/b.tic", "Area B\r\n");
    before = snapshot(machine);
  }
  void TearDown() override { EXPECT_EQ(before, snapshot(machine)); }
  FakeClock clock;
  MemFileSystem machine;
  // Declared after clock and machine, because it keeps references to both: members are built in
  // this order and destroyed in reverse.
  ShadowFileSystem shadow{machine, clock};
  std::vector<std::pair<std::string, std::string>> before;
};

TEST_F(ShadowTest, WritesAreSeenByTheRunAndKeptFromTheMachine) {
  // Appending 3 bytes to the machine's 5 gives the sizes 5 and 8 checked at the end.
  writeWhole(shadow, "/node/stat.fk", {.mode = OpenMode::kReadWrite, .append = true}, "678");
  EXPECT_EQ("12345678", readWhole(shadow, "/node/stat.fk"));
  writeWhole(shadow, "/node/daily.txt", {.mode = OpenMode::kCreate}, "report");
  EXPECT_EQ("report", readWhole(shadow, "/node/daily.txt"));
  FileInfo info;
  ASSERT_EQ(0, shadow.stat("/node/daily.txt", &info));
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(6, info.size);
  // kCreate empties a machine file for the run only.
  writeWhole(shadow, "/node/inbound/a.tic", {.mode = OpenMode::kCreate}, "x");
  EXPECT_EQ("x", readWhole(shadow, "/node/inbound/a.tic"));

  std::vector<ShadowFileSystem::Change> changes = shadow.changes();
  // The order is that of the paths, daily.txt, inbound/a.tic, stat.fk, and not that of the writes.
  ASSERT_EQ(3u, changes.size());
  EXPECT_EQ("/node/daily.txt", changes[0].path);
  EXPECT_EQ(ShadowFileSystem::Change::Kind::kCreated, changes[0].kind);
  EXPECT_EQ(ShadowFileSystem::Change::Kind::kWritten, changes[1].kind);
  EXPECT_EQ("/node/inbound/a.tic", changes[1].path);
  EXPECT_EQ("/node/stat.fk", changes[2].path);
  EXPECT_EQ(5, changes[2].sizeBefore);
  EXPECT_EQ(8, changes[2].sizeAfter);
}

TEST_F(ShadowTest, RemovesRenamesAndListingsAreTheRunsOwn) {
  ASSERT_EQ(0, shadow.remove("/node/inbound/a.tic"));
  // The second remove meets the node left by the first, although the machine still has the file.
  EXPECT_EQ(ENOENT, shadow.remove("/node/inbound/a.tic"));
  int err = 0;
  readWhole(shadow, "/node/inbound/a.tic", &err);
  EXPECT_EQ(ENOENT, err);
  writeWhole(shadow, "/node/inbound/c.tic", {.mode = OpenMode::kCreateNew}, "Area C");
  // The listing joins both sides: b.tic comes from the machine, c.tic from the run, and a.tic is
  // hidden. The upper-case mask shows that case does not matter in a match.
  EXPECT_EQ((std::set<std::string>{"b.tic", "c.tic"}), names(shadow, "/node/inbound/*.TIC"));

  writeWhole(shadow, "/node/temp", {.mode = OpenMode::kCreate}, "new");
  ASSERT_EQ(0, shadow.rename("/node/temp", "/node/stat.fk"));
  EXPECT_EQ("new", readWhole(shadow, "/node/stat.fk"));
  // The refused rename must leave b.tic usable, as the next line renames it for good.
  EXPECT_EQ(EEXIST, shadow.renameNoReplace("/node/inbound/b.tic", "/node/stat.fk"));
  ASSERT_EQ(0, shadow.renameNoReplace("/node/inbound/b.tic", "/node/b.old"));
  // These bytes were never written by the run; they are still read from the machine's file under
  // its old path.
  EXPECT_EQ("Area B\r\n", readWhole(shadow, "/node/b.old"));
  EXPECT_EQ((std::set<std::string>{"c.tic"}), names(shadow, "/node/inbound/*.tic"));
  ASSERT_EQ(0, shadow.makeDir("/node/echo"));
  writeWhole(shadow, "/node/echo/1.msg", {.mode = OpenMode::kCreateNew}, "m");
  EXPECT_EQ((std::set<std::string>{"1.msg"}), names(shadow, "/node/echo/*.*"));

  std::vector<std::string> summary;
  // The kind is printed as its number in the enum: 0 created, 1 written, 2 removed, 3 directory
  // made. stat.fk gets 1 because the machine had it before, though its new bytes came from a file
  // the run created.
  for (const auto& c : shadow.changes()) summary.push_back(c.path + " " + std::to_string(int(c.kind)));
  // temp made and renamed away is no change of the machine's.
  EXPECT_EQ(
      (std::vector<std::string>{"/node/b.old 0", "/node/echo 3", "/node/echo/1.msg 0", "/node/inbound/a.tic 2",
                                "/node/inbound/b.tic 2", "/node/inbound/c.tic 0", "/node/stat.fk 1"}),
      summary);
}

// The pages over a large file against a plain string that takes the same
// writes and cuts: every read answers the same bytes, and the machine's
// file stays as it was.
TEST_F(ShadowTest, PagesOverALargeFileReadAsAPlainCopyWould) {
  std::string model;
  // 300000 bytes fill four pages of 65536 and part of a fifth. The pattern repeats every 23 bytes,
  // which does not divide the page size, so page 1 starts with 'j' where page 0 starts with 'a'
  // and a mixed-up page is noticed.
  for (int i = 0; i < 300000; ++i) model += static_cast<char>('a' + i % 23);
  machine.setFile("/node/big.sqd", model);
  // The large file was just added to the machine, so the fixture's snapshot has to be taken again.
  before = snapshot(machine);
  std::unique_ptr<File> f;
  ASSERT_EQ(0, shadow.open("/node/big.sqd", {.mode = OpenMode::kReadWrite}, &f));
  // A fixed seed gives the same steps in each run, so a failure can be repeated from its step
  // number.
  uint32_t seed = 7;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a few steps, so they are shifted out before
    // the remainder is taken.
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    // Reaches up to 69999 bytes past the end, more than a page, so gaps that cover whole unwritten
    // pages occur too. With up to 139999 bytes, one step can touch four pages.
    const int64_t pos = next(static_cast<uint32_t>(model.size()) + 70000);
    const std::size_t n = next(140000);
    // Of the five values, 0 cuts, 1 and 2 write, and 3 and 4 read.
    switch (next(5)) {
      case 0: {  // cut, then the gap reads as zeros
        ASSERT_EQ(0, f->seek(pos));
        ASSERT_EQ(0, f->truncate());
        // Serves both ways: it shortens the string, or fills it with zeros when the cut lies past
        // the end.
        model.resize(static_cast<std::size_t>(pos), '\0');
        break;
      }
      case 1:
      case 2: {
        std::string bytes(n, static_cast<char>('A' + step % 26));
        ASSERT_EQ(0, f->seek(pos));
        std::size_t put = 0;
        ASSERT_EQ(0, f->write(bytes.data(), n, &put));
        // Grown first, because replace throws when pos lies past the end of the string.
        if (model.size() < pos + n) model.resize(static_cast<std::size_t>(pos) + n, '\0');
        model.replace(static_cast<std::size_t>(pos), n, bytes);
        break;
      }
      default: {
        std::string got(n, '?');
        std::size_t count = 0;
        ASSERT_EQ(0, f->seek(pos));
        ASSERT_EQ(0, f->read(got.data(), n, &count));
        got.resize(count);
        // substr throws for a start past the end, where the file simply reads 0 bytes.
        const std::string want = pos < static_cast<int64_t>(model.size()) ? model.substr(pos, n) : "";
        ASSERT_EQ(want, got);
      }
    }
    int64_t size = 0;
    ASSERT_EQ(0, f->size(&size));
    ASSERT_EQ(static_cast<int64_t>(model.size()), size);
  }
}

// The lock file is not on the machine, so tryLock makes it in memory. After the release its node
// remains, and the probe gives 0 and not ENOENT; other.lock has no node, and the machine answers
// for it.
TEST_F(ShadowTest, LocksAreHeldInMemory) {
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(0, shadow.tryLock("/node/fennick.lock", &lock));
  std::unique_ptr<FileLock> second;
  EXPECT_EQ(EWOULDBLOCK, shadow.tryLock("/node/fennick.lock", &second));
  EXPECT_EQ(EWOULDBLOCK, shadow.probeLock("/node/fennick.lock"));
  lock.reset();
  EXPECT_EQ(0, shadow.probeLock("/node/fennick.lock"));
  EXPECT_EQ(ENOENT, shadow.probeLock("/node/other.lock"));
}

// A machine that refuses writes below one directory, as a read-only
// mount or a directory of another user would.
class ReadOnlyBelow : public testing::ForwardingFileSystem {
 public:
  ReadOnlyBelow(FileSystem& base, std::string dir) : ForwardingFileSystem(base), dir_(std::move(dir)) {}
  int writeAccess(std::string_view path) override {
    // The prefix also matches the directory's own path. That is what parentAccess asks about, so
    // making and removing entries is refused as well as writing to existing files.
    return path.starts_with(dir_) ? EROFS : ForwardingFileSystem::writeAccess(path);
  }

 private:
  std::string dir_;
};

TEST_F(ShadowTest, AChangeTheMachineWouldRefuseIsRefusedAndKept) {
  ReadOnlyBelow readOnly(machine, "/node/inbound");
  ShadowFileSystem over(readOnly, clock);
  std::unique_ptr<File> f;
  // Refused for the file itself; the create and the remove that follow are refused for their
  // directory.
  EXPECT_EQ(EROFS, over.open("/node/inbound/a.tic", {.mode = OpenMode::kReadWrite}, &f));
  EXPECT_EQ(EROFS, over.open("/node/inbound/new.tic", {.mode = OpenMode::kCreate}, &f));
  EXPECT_EQ(EROFS, over.remove("/node/inbound/b.tic"));
  EXPECT_EQ(ENOENT, over.open("/node/missing/x", {.mode = OpenMode::kCreate}, &f));
  // A read goes to the machine without an access check and adds no refusal, so the count below is
  // 4 for five calls.
  EXPECT_EQ(0, over.open("/node/inbound/a.tic", {.mode = OpenMode::kRead}, &f));
  ASSERT_EQ(4u, over.refusals().size());
  EXPECT_EQ("write", over.refusals()[0].what);
  EXPECT_EQ("remove", over.refusals()[2].what);
  EXPECT_EQ(ENOENT, over.refusals()[3].error);
  // A refused change must leave no node behind that would be reported as done.
  EXPECT_TRUE(over.changes().empty());

  // A held path is refused in the record only; a missing directory still is.
  over.holdEvenIfRefused("/node/inbound/a.tic");
  over.holdEvenIfRefused("/node/missing/x");
  EXPECT_EQ(0, over.open("/node/inbound/a.tic", {.mode = OpenMode::kReadWrite}, &f));
  EXPECT_EQ(ENOENT, over.open("/node/missing/x", {.mode = OpenMode::kCreate}, &f));
  // Both calls are recorded on top of the first four, but only the refused permission was held;
  // the missing directory ended its call.
  ASSERT_EQ(6u, over.refusals().size());
  EXPECT_TRUE(over.refusals()[4].held);
  EXPECT_FALSE(over.refusals()[5].held);

  // A look that only reads holds the change all the same.
  ShadowFileSystem look(readOnly, clock, ShadowFileSystem::Permissions::kIgnore);
  // Under kIgnore the machine's writeAccess is not consulted, so there is no refusal to record.
  EXPECT_EQ(0, look.open("/node/inbound/a.tic", {.mode = OpenMode::kReadWrite}, &f));
  EXPECT_TRUE(look.refusals().empty());
}

// On the disk: bytes and modification times stay, and a read open takes no
// lock that would hold another program's deny-write open.
TEST(ShadowOnDisk, LeavesTheTreeAsItWas) {
  testing::TempDir dir;
  dir.write("stat.fk", "abc");
  // An old date, so that any write to the real file would show in its modification time.
  dir.setModTime("stat.fk", 2002, 12, 20, 10, 0, 0);
  PosixFileSystem posix;
  FakeClock clock;
  ShadowFileSystem shadow(posix, clock);
  writeWhole(shadow, dir.file("stat.fk"), {.mode = OpenMode::kReadWrite, .denyWrite = true, .append = true},
             "d");
  std::unique_ptr<File> held;
  // The run has already written to this file, so the open is served from its node and denyWrite
  // reaches no real file.
  ASSERT_EQ(0, shadow.open(dir.file("stat.fk"), {.mode = OpenMode::kRead, .denyWrite = true}, &held));
  std::unique_ptr<File> other;
  EXPECT_EQ(0, posix.open(dir.file("stat.fk"), {.mode = OpenMode::kReadWrite, .denyWrite = true}, &other));
  writeWhole(shadow, dir.file("new.txt"), {.mode = OpenMode::kCreate}, "x");
  ASSERT_EQ(0, shadow.makeDir(dir.file("sub")));
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(0, shadow.tryLock(dir.file("fennick.lock"), &lock));
  EXPECT_EQ("abcd", readWhole(shadow, dir.file("stat.fk")));

  EXPECT_EQ("abc", dir.read("stat.fk"));
  EXPECT_FALSE(dir.exists("new.txt"));
  EXPECT_FALSE(dir.exists("sub"));
  EXPECT_FALSE(dir.exists("fennick.lock"));
  FileInfo info;
  ASSERT_EQ(0, posix.stat(dir.file("stat.fk"), &info));
  EXPECT_EQ(2002, info.modified.year);
  EXPECT_EQ(20, info.modified.day);
}

// What probeShareLock answers in a child process (a process's own locks
// never conflict with its own probes).
int childProbe(const std::string& path) {
  // The answer comes back as the child's exit status, which carries only 8 bits; the error numbers
  // compared here fit. _exit ends the child without running the test program's exit handlers or
  // flushing its copied buffers.
  pid_t pid = ::fork();
  if (pid == 0) {
    PosixFileSystem childFs;
    ::_exit(childFs.probeShareLock(path));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that was killed by a signal gives -1, which matches none of the expected answers.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixProbeShareLock, TellsADenyWriteHolderWithoutTakingALock) {
  testing::TempDir dir;
  PosixFileSystem posix;
  dir.write("base.sqd", "x");
  EXPECT_EQ(0, childProbe(dir.file("base.sqd")));
  EXPECT_EQ(ENOENT, childProbe(dir.file("none.sqd")));
  // A deny-write holder must be seen whether it reads or writes.
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
    std::unique_ptr<File> held;
    ASSERT_EQ(0, posix.open(dir.file("base.sqd"), {.mode = mode, .denyWrite = true}, &held));
    EXPECT_EQ(EACCES, childProbe(dir.file("base.sqd")));
    // Releases the hold before the next round opens the same file with denyWrite.
    held.reset();
  }
  // A plain open holds nothing; the probe took nothing either.
  std::unique_ptr<File> plain;
  ASSERT_EQ(0, posix.open(dir.file("base.sqd"), {.mode = OpenMode::kReadWrite}, &plain));
  EXPECT_EQ(0, childProbe(dir.file("base.sqd")));
  std::unique_ptr<File> locked;
  EXPECT_EQ(0, posix.open(dir.file("base.sqd"), {.mode = OpenMode::kReadWrite, .denyWrite = true}, &locked));
}

TEST(PosixProbeLock, TellsAHeldLockWithoutTakingOrMakingIt) {
  testing::TempDir dir;
  PosixFileSystem posix;
  EXPECT_EQ(ENOENT, posix.probeLock(dir.file("fennick.lock")));
  // Probing a missing lock file must not make it.
  EXPECT_FALSE(dir.exists("fennick.lock"));
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(0, posix.tryLock(dir.file("fennick.lock"), &lock));
  EXPECT_EQ(EWOULDBLOCK, posix.probeLock(dir.file("fennick.lock")));
  lock.reset();
  // The file stays after the release, so the answer is now 0 and no longer ENOENT.
  EXPECT_EQ(0, posix.probeLock(dir.file("fennick.lock")));
  // The probe held nothing: the next run's lock is free.
  ASSERT_EQ(0, posix.tryLock(dir.file("fennick.lock"), &lock));
  EXPECT_EQ(0, posix.writeAccess(dir.path()));
  EXPECT_EQ(ENOENT, posix.writeAccess(dir.file("missing")));
}

}  // namespace
}  // namespace platform
