/*
 * Checks waitForLock against a lock held by a real second process and against an in-memory file
 * system. The second process is a forked child that reports over one pipe whether it got the lock,
 * then blocks on another pipe until the parent closes it or kills the child. The fake clock only
 * adds up the pauses, so a bound of a minute costs no real time and the total shows how long the
 * caller was held up. A hook on that clock can free the lock in the middle of a wait.
 */
#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/mem_file_system.h"
#include "platform/testing/temp_dir.h"

namespace platform {
namespace {

using testing::FakeClock;
using testing::MemFileSystem;
using testing::TempDir;

// A child process that takes the lock of a file and holds it until
// release() (or until it is killed).
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(hold_) != 0) ADD_FAILURE() << "pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold_[1]);
      PosixFileSystem fs;
      std::unique_ptr<FileLock> lock;
      char ok = fs.tryLock(path, &lock) == 0 ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char c;
      // No byte is ever sent: read returns 0 once the parent closes its end, which works because
      // the child has closed its own copy of that end.
      while (::read(hold_[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);  // the lock goes with the process
    }
    ::close(ready[1]);
    ::close(hold_[0]);
    char ok = 'n';
    // Blocks until the child has tried the lock, so a test starts with the lock held. A child that
    // dies first gives end of file, which counts as 'n'.
    if (::read(ready[0], &ok, 1) != 1) ok = 'n';
    ::close(ready[0]);
    EXPECT_EQ(ok, 'y') << "the child did not get the lock";
  }
  ~LockHolder() { release(); }
  // Lets the child end normally and waits for it.
  void release() {
    if (hold_[1] >= 0) ::close(hold_[1]);
    // Lets the destructor call release() again after a test has done so.
    hold_[1] = -1;
    reap();
  }
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);  // never a pid of 0 or -1: those name groups
    reap();
  }

 private:
  void reap() {
    // Returns once the child has ended, and its lock with it, so the next try does not race with
    // its exit.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int hold_[2] = {-1, -1};
};

TEST(RunLock, TakenAtOnceWhenFree) {
  TempDir dir;
  PosixFileSystem fs;
  FakeClock clock;
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(waitForLock(fs, clock, dir.file("fennick.lock"), 60000, &lock), 0);
  EXPECT_NE(lock, nullptr);
  EXPECT_EQ(clock.sleptMs(), 0);
  EXPECT_TRUE(dir.exists("fennick.lock"));
}

TEST(RunLock, AHolderThatNeverLetsGoIsWaitedForUpToTheBound) {
  TempDir dir;
  PosixFileSystem fs;
  FakeClock clock;
  LockHolder other(dir.file("fennick.lock"));
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(waitForLock(fs, clock, dir.file("fennick.lock"), 60000, &lock), EWOULDBLOCK);
  EXPECT_EQ(lock, nullptr);
  // 600 pauses of 100 ms, with one last try after them.
  EXPECT_EQ(clock.sleptMs(), 60000);
}

TEST(RunLock, AHolderThatLetsGoWithinTheBoundHandsTheLockOn) {
  TempDir dir;
  PosixFileSystem fs;
  FakeClock clock;
  LockHolder other(dir.file("fennick.lock"));
  clock.onSleep([&](int slept) {
    // True at the third pause, when the total is 300; the fourth try then gets the lock.
    if (slept == 3 * kLockRetryMs) other.release();
  });
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(waitForLock(fs, clock, dir.file("fennick.lock"), 60000, &lock), 0);
  EXPECT_EQ(clock.sleptMs(), 3 * kLockRetryMs);
}

TEST(RunLock, AKilledHolderLeavesNoStaleLock) {
  TempDir dir;
  PosixFileSystem fs;
  FakeClock clock;
  LockHolder other(dir.file("fennick.lock"));
  other.kill();
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(waitForLock(fs, clock, dir.file("fennick.lock"), 60000, &lock), 0);
  EXPECT_EQ(clock.sleptMs(), 0);
}

TEST(RunLock, ABoundOfZeroTriesOnce) {
  MemFileSystem fs;
  FakeClock clock;
  std::unique_ptr<FileLock> first, second;
  ASSERT_EQ(waitForLock(fs, clock, "/fennick.lock", 0, &first), 0);
  EXPECT_EQ(waitForLock(fs, clock, "/fennick.lock", 0, &second), EWOULDBLOCK);
  EXPECT_EQ(clock.sleptMs(), 0);
  // A bound that is no multiple of the pause is kept to exactly.
  EXPECT_EQ(waitForLock(fs, clock, "/fennick.lock", 250, &second), EWOULDBLOCK);
  EXPECT_EQ(clock.sleptMs(), 250);
}

TEST(RunLock, OtherFailuresEndTheWait) {
  MemFileSystem fs;
  FakeClock clock;
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(waitForLock(fs, clock, "/no/such/dir/fennick.lock", 60000, &lock), ENOENT);
  EXPECT_EQ(clock.sleptMs(), 0);
}

}  // namespace
}  // namespace platform
