#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "platform/testing/watchdog.h"

namespace platform {
namespace {

using testing::TempDir;

TEST(PosixFileSystem, CreateWriteSeekTruncateRead) {
  TempDir dir;
  PosixFileSystem fs;
  std::unique_ptr<File> f;
  ASSERT_EQ(0, fs.open(dir.file("a.bin"), {OpenMode::kCreate}, &f));
  std::size_t n = 0;
  ASSERT_EQ(0, f->write("hello world", 11, &n));
  EXPECT_EQ(11u, n);
  // truncate() takes no length and cuts at the current position, so this seek decides that 5 of
  // the 11 bytes stay. Without it the position would still be 11 and nothing would be cut.
  ASSERT_EQ(0, f->seek(5));
  ASSERT_EQ(0, f->truncate());
  int64_t size = 0;
  ASSERT_EQ(0, f->size(&size));
  EXPECT_EQ(5, size);
  ASSERT_EQ(0, f->close());
  EXPECT_EQ("hello", dir.read("a.bin"));

  // f still holds the closed file object, which open() reuses. close() left its descriptor at -1,
  // so the reuse does not close a number twice.
  ASSERT_EQ(0, fs.open(dir.file("a.bin"), {OpenMode::kRead}, &f));
  char buf[16];
  // Asking for 16 bytes and getting 5 is still answer 0: a short count marks the end of the file,
  // not an error.
  ASSERT_EQ(0, f->read(buf, sizeof buf, &n));
  EXPECT_EQ(5u, n);
}

TEST(PosixFileSystem, ErrorsAndDosCodes) {
  TempDir dir;
  PosixFileSystem fs;
  std::unique_ptr<File> f;
  int err = fs.open(dir.file("missing"), {OpenMode::kRead}, &f);
  EXPECT_EQ(ENOENT, err);
  EXPECT_EQ(2, dosErrorCode(err, fs, dir.file("missing")));
  err = fs.open(dir.file("nodir/missing"), {OpenMode::kRead}, &f);
  // The open fails with ENOENT as before; only the path tells 3 from 2, because here the directory
  // itself is missing.
  EXPECT_EQ(3, dosErrorCode(err, fs, dir.file("nodir/missing")));
  // The system lets a directory be opened read-only, so EISDIR comes from the fstat check after
  // the open.
  EXPECT_EQ(EISDIR, fs.open(dir.path(), {OpenMode::kRead}, &f));
  EXPECT_EQ(5, dosErrorCode(EACCES, fs, "x"));
  // Errors without a DOS code never pass for one (EIO is 5, EXDEV 18).
  EXPECT_EQ(kDosUnknownError + EIO, dosErrorCode(EIO, fs, "x"));
  EXPECT_EQ(kDosUnknownError + EXDEV, dosErrorCode(EXDEV, fs, "x"));
}

TEST(PosixFileSystem, PathsWithNulNameNoFile) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("a", "x");
  // The length argument keeps the NUL in the string. Built from the bare literal, the suffix would
  // be empty and the path would simply name "a".
  std::string withNul = dir.file("a") + std::string("\0b", 2);
  std::unique_ptr<File> f;
  // kCreate is the telling mode: if the path were cut at the NUL, this call would empty "a", and
  // the last check of the test would fail.
  EXPECT_EQ(EINVAL, fs.open(withNul, {OpenMode::kCreate}, &f));
  FileInfo info;
  EXPECT_EQ(EINVAL, fs.stat(withNul, &info));
  EXPECT_FALSE(info.exists);
  EXPECT_EQ(EINVAL, fs.remove(withNul));
  EXPECT_EQ(EINVAL, fs.rename(dir.file("a"), withNul));
  std::vector<DirEntry> found;
  EXPECT_EQ(EINVAL, fs.findFiles(dir.path() + std::string("*\0", 2), kAttrAny, &found));
  EXPECT_EQ("x", dir.read("a"));
}

TEST(PosixFileSystem, BackslashesAreSeparators) {
  TempDir dir;
  PosixFileSystem fs;
  ASSERT_EQ(0, fs.makeDir(dir.file("sub")));
  dir.write("sub/x.tic", "x");
  std::string dosPath = dir.path() + "sub\\x.tic";
  FileInfo info;
  ASSERT_EQ(0, fs.stat(dosPath, &info));
  EXPECT_TRUE(info.isRegular);
}

TEST(PosixFileSystem, FindFilesByMaskAndAttributes) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("A.TIC", "1");
  dir.write("b.tic", "22");
  dir.write(".hidden.tic", "3");
  dir.write("c.txt", "4");
  ASSERT_EQ(0, fs.makeDir(dir.file("d.tic")));
  std::vector<DirEntry> found;
  // With mask 0 an entry having the hidden, system or directory bit is left out, which drops
  // .hidden.tic and d.tic. A.TIC stays because the mask ignores case.
  ASSERT_EQ(0, fs.findFiles(dir.path() + "*.tic", 0, &found));
  std::vector<std::string> names;
  for (const auto& e : found) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"A.TIC", "b.tic"}), names);

  // The call clears the vector first, so the count is 2 plain files plus the hidden one and the
  // directory, 4 in all, not added to the earlier 2.
  ASSERT_EQ(0, fs.findFiles(dir.path() + "*.tic", kAttrAny, &found));
  EXPECT_EQ(4u, found.size());
  EXPECT_EQ(ENOENT, fs.findFiles(dir.path() + "nodir/*.*", 0, &found));
}

// findNames lists what findFiles lists, with the same attributes, whether
// the kind comes from the listing or from following a symbolic link.
TEST(PosixFileSystem, FindNamesListsWhatFindFilesLists) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("A.TIC", "1");
  dir.write(".hidden.tic", "3");
  ASSERT_EQ(0, fs.makeDir(dir.file("d.tic")));
  ASSERT_EQ(0, ::symlink(dir.file("A.TIC").c_str(), dir.file("link.tic").c_str()));
  // Following this link fails, so the entry is skipped even under kAttrAny and appears in neither
  // expected listing.
  ASSERT_EQ(0, ::symlink(dir.file("gone").c_str(), dir.file("dangling.tic").c_str()));
  ASSERT_EQ(0, ::symlink(dir.file("d.tic").c_str(), dir.file("dirlink.tic").c_str()));
  using Listing = std::vector<std::pair<std::string, uint32_t>>;
  // Sorting removes the directory's own order. Size and times stay out of the comparison because
  // findNames may leave them unset.
  auto listing = [](const std::vector<DirEntry>& entries) {
    Listing out;
    for (const DirEntry& e : entries) out.emplace_back(e.name, e.attributes);
    std::sort(out.begin(), out.end());
    return out;
  };
  // The expected lists must stand in byte order, as the sorted listings do: "." before "A" before
  // "d", and "d.tic" before "dirlink.tic".
  const std::pair<uint32_t, Listing> cases[] = {
      {0, {{"A.TIC", kAttrArchive}, {"link.tic", kAttrArchive}}},
      {kAttrAny,
       {{".hidden.tic", kAttrArchive | kAttrHidden},
        {"A.TIC", kAttrArchive},
        {"d.tic", kAttrDirectory},
        {"dirlink.tic", kAttrDirectory},
        {"link.tic", kAttrArchive}}},
  };
  for (const auto& [mask, want] : cases) {
    SCOPED_TRACE(mask);
    std::vector<DirEntry> files, names;
    ASSERT_EQ(0, fs.findFiles(dir.path() + "*.tic", mask, &files));
    ASSERT_EQ(0, fs.findNames(dir.path() + "*.tic", mask, &names));
    EXPECT_EQ(listing(files), want);
    EXPECT_EQ(listing(names), want);
  }
  std::vector<DirEntry> names;
  EXPECT_EQ(ENOENT, fs.findNames(dir.path() + "nodir/*.*", 0, &names));
}

// The stamp of an open file is the one its open found, without another
// look at the file; an open file is read to its end whatever its kind.
TEST(PosixFileSystem, OpenFileKnowsItsStampAndReadsToTheEnd) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("t.tic", "Area A\r\n");
  dir.setModTime("t.tic", 2002, 12, 20, 13, 14, 16);
  std::unique_ptr<File> f;
  ASSERT_EQ(0, fs.open(dir.file("t.tic"), {OpenMode::kRead}, &f));
  dir.setModTime("t.tic", 2003, 1, 2, 3, 4, 5);  // changed after the open
  LocalTime t;
  ASSERT_EQ(0, f->modifiedAtOpen(&t));
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2002, 12, 20, 13, 14, 16}));
  char buf[64];
  std::size_t got = 0;
  ASSERT_EQ(0, f->read(buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "Area A\r\n");

  // A pipe answers in pieces: the read goes on until the writer closes it.
  ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
  // Opening a FIFO waits for the other end, so reader and writer must run at the same time; in one
  // process the first open would never return.
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open(dir.file("fifo").c_str(), O_WRONLY);
    if (::write(fd, "ab", 2) != 2) ::_exit(1);
    ::usleep(50000);
    if (::write(fd, "cd", 2) != 2) ::_exit(1);
    ::_exit(0);
  }
  // The object that held t.tic is reused here, and its regular-file mark must be cleared with it:
  // otherwise the read would take the 2 bytes of "ab", short of 64, for the end.
  ASSERT_EQ(0, fs.open(dir.file("fifo"), {OpenMode::kRead}, &f));
  ASSERT_EQ(0, f->read(buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "abcd");
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(status, 0);
}

TEST(PosixFileSystem, ModTimeIsLocalTime) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("t.tic", "");
  // The odd second matters: DOS packed time counts in steps of two seconds, so a stamp that had
  // passed through it could not give back 3.
  dir.setModTime("t.tic", 2002, 3, 5, 9, 7, 3);
  FileInfo info;
  ASSERT_EQ(0, fs.stat(dir.file("t.tic"), &info));
  EXPECT_EQ(2002, info.modified.year);
  EXPECT_EQ(3, info.modified.month);
  EXPECT_EQ(5, info.modified.day);
  EXPECT_EQ(9, info.modified.hour);
  EXPECT_EQ(7, info.modified.minute);
  EXPECT_EQ(3, info.modified.second);
}

TEST(PosixFileSystem, DenyWriteLockKeepsOtherProcessesOut) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("base.sqd", "x");
  std::unique_ptr<File> held;
  ASSERT_EQ(0, fs.open(dir.file("base.sqd"), {OpenMode::kReadWrite, true}, &held));
  // fcntl locks belong to a process and are not inherited by fork, so the child counts as a
  // stranger. A second open in this process would not conflict.
  pid_t pid = fork();
  if (pid == 0) {
    PosixFileSystem childFs;
    std::unique_ptr<File> f;
    int e1 = childFs.open(dir.file("base.sqd"), {OpenMode::kReadWrite, true}, &f);
    // The lock is advisory: an open without denyWrite never asks for it and succeeds.
    int e2 = childFs.open(dir.file("base.sqd"), {OpenMode::kRead, false}, &f);
    // _exit runs no destructors, so the child's copy of the TempDir does nothing to the directory
    // the parent still uses.
    _exit(e1 == EACCES && e2 == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The two ways other writers lock a base file.
enum class LockKind { kFcntl, kFlock };

// Takes a write lock of fd the given way, without waiting; whether it was had.
bool lockFd(int fd, LockKind kind) {
  if (kind == LockKind::kFlock) return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLK, &lk) == 0;
}

// Whether work() answers true in a child process of this one.
template <typename Work>
bool trueInChild(Work work) {
  pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether another process could lock path the given way now.
bool otherProcessCanLock(const std::string& path, LockKind kind) {
  return trueInChild([&] {
    int fd = ::open(path.c_str(), O_RDWR);
    return fd >= 0 && lockFd(fd, kind);
  });
}

// Another writer that holds a base file locked either way keeps a held
// open out; and while this process holds the file, neither kind of lock is
// had by another writer, however many other descriptors of the file this
// process opens and closes meanwhile.
TEST(PosixFileSystem, DenyWriteMeetsOtherWritersLocksOfBothKinds) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("base.jhr", "x");
  const std::string path = dir.file("base.jhr");
  for (LockKind kind : {LockKind::kFcntl, LockKind::kFlock}) {
    SCOPED_TRACE(kind == LockKind::kFlock ? "flock" : "fcntl");
    int ready[2], done[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(done));
    pid_t holder = fork();
    if (holder == 0) {
      int fd = ::open(path.c_str(), O_RDWR);
      char ok = fd >= 0 && lockFd(fd, kind) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      (void)!::read(done[0], &ok, 1);
      _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    ASSERT_EQ(ok, 'y');
    std::unique_ptr<File> f;
    EXPECT_EQ(fs.open(path, {OpenMode::kReadWrite, true}, &f), EACCES);
    EXPECT_EQ(fs.open(path, {OpenMode::kRead, true}, &f), EACCES);
    (void)!::write(done[1], "x", 1);
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

    ASSERT_EQ(fs.open(path, {OpenMode::kReadWrite, true}, &f), 0);
    std::unique_ptr<File> other;
    ASSERT_EQ(fs.open(path, {OpenMode::kRead}, &other), 0);
    ASSERT_EQ(other->close(), 0);
    EXPECT_FALSE(otherProcessCanLock(path, LockKind::kFcntl));
    EXPECT_FALSE(otherProcessCanLock(path, LockKind::kFlock));
    // This process's own second held open is refused as well.
    EXPECT_EQ(fs.open(path, {OpenMode::kReadWrite, true}, &other), EACCES);
    f.reset();
    EXPECT_TRUE(otherProcessCanLock(path, LockKind::kFcntl));
    EXPECT_TRUE(otherProcessCanLock(path, LockKind::kFlock));
  }
}

TEST(PosixFileSystem, FlockIsTakenBesideFcntlOnlyWhereTheKindsAreApart) {
  const std::pair<int64_t, bool> cases[] = {
      {0xEF53, true},  {0x01021994, true},  {0x58465342, true},  {0x9123683E, true},  {0x6969, false},
      {0x517B, false}, {0xFF534D42, false}, {0xFE534D42, false}, {0x01021997, false},
  };
  for (const auto& [type, apart] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(flockKeptApart(type), apart);
  }
}

// Whether a child process of this one could take the lock of path.
bool childCanLock(const std::string& path) {
  return trueInChild([&] {
    PosixFileSystem childFs;
    std::unique_ptr<FileLock> lock;
    return childFs.tryLock(path, &lock) == 0;
  });
}

TEST(PosixFileSystem, CreateNewNeverGoesThroughANameThatIsTaken) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("taken", "old");
  ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("link").c_str()), 0);  // dangling
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.open(dir.file("taken"), {OpenMode::kCreateNew}, &f), EEXIST);
  // O_EXCL refuses the link itself. A plain kCreate would follow it and make "outside".
  EXPECT_EQ(fs.open(dir.file("link"), {OpenMode::kCreateNew}, &f), EEXIST);
  EXPECT_EQ(dir.read("taken"), "old");
  EXPECT_FALSE(dir.exists("outside"));
  ASSERT_EQ(fs.open(dir.file("new"), {OpenMode::kCreateNew}, &f), 0);
  std::size_t put = 0;
  ASSERT_EQ(f->write("n", 1, &put), 0);
  ASSERT_EQ(f->close(), 0);
  EXPECT_EQ(dir.read("new"), "n");
}

TEST(PosixFileSystem, AppendedWritesNeverOverwriteEachOther) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("store", "rec0");
  // Two writers that both place their record after the four bytes they saw.
  std::unique_ptr<File> a, b;
  ASSERT_EQ(fs.open(dir.file("store"), {OpenMode::kReadWrite, false, true}, &a), 0);
  ASSERT_EQ(fs.open(dir.file("store"), {OpenMode::kWrite, false, true}, &b), 0);
  std::size_t put = 0;
  // Neither seek has any effect on the writes: O_APPEND moves to the end each time, so recA lands
  // at 4 and recB at 8. Without it recB would cover recA, leaving "rec0recB".
  ASSERT_EQ(a->seek(4), 0);
  ASSERT_EQ(b->seek(4), 0);
  ASSERT_EQ(a->write("recA", 4, &put), 0);
  ASSERT_EQ(b->write("recB", 4, &put), 0);
  EXPECT_EQ(dir.read("store"), "rec0recArecB");
}

TEST(PosixFileSystem, RenameNoReplaceKeepsWhatHasTheName) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("a.tmp", "new");
  dir.write("2.msg", "theirs");
  ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("3.msg").c_str()), 0);  // dangling
  EXPECT_EQ(fs.renameNoReplace(dir.file("a.tmp"), dir.file("2.msg")), EEXIST);
  EXPECT_EQ(fs.renameNoReplace(dir.file("a.tmp"), dir.file("3.msg")), EEXIST);
  EXPECT_EQ(dir.read("2.msg"), "theirs");
  EXPECT_FALSE(dir.exists("outside"));
  // This succeeds only if both refused attempts left a.tmp under its old name.
  EXPECT_EQ(fs.renameNoReplace(dir.file("a.tmp"), dir.file("4.msg")), 0);
  EXPECT_EQ(dir.read("4.msg"), "new");
  EXPECT_FALSE(dir.exists("a.tmp"));
  EXPECT_EQ(fs.renameNoReplace(dir.file("a.tmp"), dir.file("5.msg")), ENOENT);
}

TEST(PosixFileSystem, SyncDir) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("file", "x");
  EXPECT_EQ(fs.syncDir(dir.path()), 0);
  EXPECT_EQ(fs.syncDir(""), 0);  // the working directory
  EXPECT_EQ(fs.syncDir(dir.file("missing")), ENOENT);
  // O_DIRECTORY makes the open fail on a regular file, so nothing is synced.
  EXPECT_EQ(fs.syncDir(dir.file("file")), ENOTDIR);
}

TEST(PosixFileSystem, RegularOnlyRefusesDevicesAndFifosWithoutBlocking) {
  TempDir dir;
  PosixFileSystem fs;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  dir.write("text", "line\n");
  std::unique_ptr<File> f;
  {
    // No writer ever comes to this FIFO, so an open without O_NONBLOCK would hang the test instead
    // of failing it.
    testing::Watchdog dog(10, "opening a FIFO or a device as a text input");
    EXPECT_EQ(fs.open(dir.file("fifo"), {OpenMode::kRead, false, false, true}, &f), EPERM);
    EXPECT_EQ(fs.open("/dev/zero", {OpenMode::kRead, false, false, true}, &f), EPERM);
    EXPECT_EQ(fs.open(dir.path(), {OpenMode::kRead, false, false, true}, &f), EISDIR);
  }
  // A refused open returns before it touches *out.
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(fs.open(dir.file("text"), {OpenMode::kRead, false, false, true}, &f), 0);
  char buf[8];
  std::size_t got = 0;
  ASSERT_EQ(f->read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "line\n");
  // Without the option a device still opens (a log on /dev/null, say).
  EXPECT_EQ(fs.open("/dev/null", {OpenMode::kWrite}, &f), 0);
}

// A held open (the lock comes before the look at the file) answers for the
// kind as an open without the lock does, also while another process holds
// a lock of that FIFO: a base file that is no regular file is never waited on.
TEST(PosixFileSystem, HeldOpensAnswerForTheKindOfFileBeforeTheLock) {
  TempDir dir;
  PosixFileSystem fs;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const int other = ::open(dir.file("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(other, 0);
  const struct {
    OpenMode mode;
    bool othersLock;
  } cases[] = {{OpenMode::kRead, false}, {OpenMode::kReadWrite, false}, {OpenMode::kReadWrite, true}};
  std::unique_ptr<File> f;
  testing::Watchdog dog(10, "a held open of a FIFO");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode == OpenMode::kRead ? "read" : "read-write") +
                 (c.othersLock ? ", locked by another" : ""));
    if (c.othersLock) {
      ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(fs.open(dir.file("fifo"), {c.mode, true, false, true}, &f), EPERM);
    EXPECT_EQ(fs.open(dir.path(), {OpenMode::kRead, true, false, true}, &f), EISDIR);
    EXPECT_EQ(fs.open(dir.path(), {OpenMode::kRead, true}, &f), EISDIR);
  }
  ::close(other);
}

// Positional reads and writes go to their place wherever the position
// stands; the size as the open found it is the one under the lock, and a
// held open that empties the file finds it empty.
TEST(PosixFileSystem, PositionalCallsAndTheSizeTheOpenFound) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("f", "0123456789");
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "not held");
    std::unique_ptr<File> f;
    ASSERT_EQ(fs.open(dir.file("f"), {OpenMode::kReadWrite, held}, &f), 0);
    int64_t size = 0;
    ASSERT_EQ(f->sizeAtOpen(&size), 0);
    EXPECT_EQ(size, 10);
    ASSERT_EQ(f->seek(8), 0);
    char buf[8] = {};
    std::size_t n = 0;
    ASSERT_EQ(f->readAt(2, buf, 3, &n), 0);
    EXPECT_EQ(std::string(buf, n), "234");
    ASSERT_EQ(f->readAt(7, buf, 8, &n), 0);  // short only at the end
    EXPECT_EQ(std::string(buf, n), "789");
    ASSERT_EQ(f->writeAt(4, "ab", 2, &n), 0);
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(f->writeAt(12, "z", 1, &n), 0);  // past the end: the gap reads as zeros
    ASSERT_EQ(f->close(), 0);
    EXPECT_EQ(dir.read("f"), std::string("0123ab6789\0\0z", 13));
    dir.write("f", "0123456789");
  }
  // A write through another descriptor after the open changes the size,
  // not the size the open found.
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.open(dir.file("f"), {OpenMode::kRead, true}, &f), 0);
  dir.write("f", "0123456789abc");
  int64_t size = 0, now = 0;
  ASSERT_EQ(f->sizeAtOpen(&size), 0);
  ASSERT_EQ(f->size(&now), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(now, 13);
  f.reset();
  ASSERT_EQ(fs.open(dir.file("f"), {OpenMode::kCreate, true}, &f), 0);
  ASSERT_EQ(f->sizeAtOpen(&size), 0);
  EXPECT_EQ(size, 0);
}

TEST(PosixFileSystem, TryLockIsExclusiveAndOutlivesOtherDescriptorsOfTheFile) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string path = dir.file("fennick.lock");
  std::unique_ptr<FileLock> held, again;
  ASSERT_EQ(fs.tryLock(path, &held), 0);
  EXPECT_EQ(dir.read("fennick.lock"), "");
  EXPECT_EQ(fs.tryLock(path, &again), EWOULDBLOCK);  // this process's own earlier lock too
  EXPECT_FALSE(childCanLock(path));
  // Closing another descriptor of the file leaves the lock alone (as an
  // fcntl lock would not).
  std::unique_ptr<File> f;
  ASSERT_EQ(fs.open(path, {OpenMode::kRead}, &f), 0);
  ASSERT_EQ(f->close(), 0);
  EXPECT_FALSE(childCanLock(path));
  // The children have been waited for, so this closes the last descriptor of the locked file and
  // the lock ends.
  held.reset();
  EXPECT_TRUE(childCanLock(path));
  EXPECT_EQ(fs.tryLock(path, &again), 0);
}

TEST(PosixFileSystem, TryLockTakesOnlyARegularFile) {
  TempDir dir;
  PosixFileSystem fs;
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link.lock").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.lock").c_str(), 0600), 0);
  std::unique_ptr<FileLock> lock;
  testing::Watchdog dog(10, "locking a FIFO");
  // O_NOFOLLOW makes the open fail with ELOOP, which tryLock turns into EPERM; followed, the link
  // would have let O_CREAT make "target".
  EXPECT_EQ(fs.tryLock(dir.file("link.lock"), &lock), EPERM);
  EXPECT_FALSE(dir.exists("target"));
  EXPECT_EQ(fs.tryLock(dir.file("fifo.lock"), &lock), EPERM);
  EXPECT_EQ(fs.tryLock(dir.path(), &lock), EISDIR);
  // A missing lock file is created, but a missing directory above it is not.
  EXPECT_EQ(fs.tryLock(dir.file("no/dir.lock"), &lock), ENOENT);
}

// stat() tells which file a path leads to: a symbolic link, a linked
// directory and a hard link lead to the file itself, another file does not.
TEST(PosixFileSystem, StatTellsWhichFileAPathLeadsTo) {
  TempDir dir;
  PosixFileSystem fs;
  dir.write("a", "1");
  dir.write("b", "1");
  ASSERT_EQ(::symlink("a", dir.file("sym").c_str()), 0);
  ASSERT_EQ(::symlink(".", dir.file("here").c_str()), 0);
  ASSERT_EQ(::link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
  FileInfo a, other;
  ASSERT_EQ(fs.stat(dir.file("a"), &a), 0);
  EXPECT_NE(a.inode, 0u);
  for (const char* name : {"sym", "here/a", "here/here/sym", "hard"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(fs.stat(dir.file(name), &other), 0);
    EXPECT_TRUE(sameFile(a, other));
  }
  ASSERT_EQ(fs.stat(dir.file("b"), &other), 0);
  EXPECT_FALSE(sameFile(a, other));
  EXPECT_FALSE(sameFile(a, FileInfo{}));
}

// Links are followed to the file they lead to, a relative one from the
// link's directory; a missing name or a dangling link answers the last name
// reached, a loop ELOOP.
TEST(PosixFileSystem, FollowLinksLeadsToTheFileAWriteLandsIn) {
  TempDir dir;
  PosixFileSystem fs;
  ASSERT_EQ(fs.makeDir(dir.file("sub")), 0);
  dir.write("sub/real", "x");
  ASSERT_EQ(::symlink("real", dir.file("sub/one").c_str()), 0);
  ASSERT_EQ(::symlink("sub/one", dir.file("two").c_str()), 0);
  ASSERT_EQ(::symlink("gone", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
  struct Case {
    std::string path, target;
    int err;
  };
  const Case cases[] = {
      {dir.file("two"), dir.file("sub/real"), 0},
      {dir.file("sub/real"), dir.file("sub/real"), 0},
      {dir.file("missing"), dir.file("missing"), 0},
      {dir.file("dangling"), dir.file("gone"), 0},
      {dir.file("loop"), "", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out;
    EXPECT_EQ(fs.followLinks(c.path, &out), c.err);
    if (c.err == 0) {
      EXPECT_EQ(out, c.target);
    }
  }
  ASSERT_EQ(::chmod(dir.file("sub/real").c_str(), 0604), 0);
  dir.write("copy", "y");
  EXPECT_EQ(fs.copyMode(dir.file("two"), dir.file("copy")), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("copy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(PosixFileSystem, FullPathFoldsDots) {
  PosixFileSystem fs;
  std::string out;
  // Folding works on the text alone, so none of these directories need exist: ".." takes "b" away
  // and "." vanishes.
  ASSERT_EQ(0, fs.fullPath("/a/b/../c/./d", &out));
  EXPECT_EQ("/a/c/d", out);
  // foldPath drops the trailing "/", and fullPath puts it back when the input had one.
  ASSERT_EQ(0, fs.fullPath("/a/b/", &out));
  EXPECT_EQ("/a/b/", out);
}

}  // namespace
}  // namespace platform
