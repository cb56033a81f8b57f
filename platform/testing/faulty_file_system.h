// A FileSystem that forwards to another and makes chosen calls fail (tests
// only), in the manner of a fault-injecting test file system: it counts the
// calls of each operation, across every file it opened, and fails the Nth
// call from the moment a fault is armed with a chosen error number, either
// once or from then on.
//
//   FaultyFileSystem fs(posix);
//   fs.failCall(FsOp::kWrite, 3, ENOSPC);        // the third write from now
//   fs.failCall(FsOp::kRename, 1, EXDEV, true);   // every rename from now on
//   fs.diskFull(2);                               // writes fail from the 2nd on
//   fs.calls(FsOp::kWrite);                       // writes made so far
//   fs.heal();                                    // ends every fault
//
// A failed call does nothing and answers the error (a failed write puts no
// byte, unless tearWrites says otherwise; a failed close still closes the
// file underneath). seek counts both seek() and seekEnd(), rename both
// rename() and renameNoReplace(), sync both a file's sync() and syncDir(),
// kFindFiles both findFiles() and findNames(), read and write also readAt()
// and writeAt() (one call each); kStat is FileSystem::stat() and kSize a
// file's size() and sizeAtOpen(). tell(), modifiedAtOpen() (the stamp the open
// found), fullPath(), openDir() itself (not the opens made through the
// directory), and the close that a file's destructor makes are never
// counted nor failed.
//
// Calls may come from several threads at once: the counts and faults are
// kept under a lock, so the Nth call is the Nth whichever thread makes it.
// servesThreads() answers false unless serveThreads(true) was called (and
// the file system underneath serves threads), so that only the code under
// test that is meant to read on several threads does.
#pragma once

#include <array>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/testing/forwarding_file_system.h"

namespace platform::testing {

enum class FsOp {
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kTruncate,
  kSync,
  kClose,
  kRename,
  kRemove,
  kMakeDir,
  kFindFiles,
  kLock,
  kStat,
  kSize,
};
inline constexpr std::size_t kFsOpCount = 14;

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base) : ForwardingFileSystem(base) {}

  // Whether servesThreads() answers true: with on, as the file system
  // underneath answers.
  void serveThreads(bool on) { servesThreads_ = on && base().servesThreads(); }
  bool servesThreads() const override { return servesThreads_; }

  // The nth call of op from now (1 = the next one) fails with err; with
  // sticky every later call of op fails too. nth 0 or err 0 disarms op.
  void failCall(FsOp op, int nth, int err, bool sticky = false);
  // A full disk: every write from the nth one from now fails with ENOSPC.
  void diskFull(int nth = 1) { failCall(FsOp::kWrite, nth, ENOSPC, true); }
  // Ends every fault, the path fault and torn writes included; the counts stay.
  void heal();
  // From now on a failing write first puts up to `bytes` bytes of its data,
  // as a disk that fills up in the middle of a write does (0, the start,
  // puts none).
  void tearWrites(std::size_t bytes) { tornWriteBytes_ = bytes; }
  std::size_t tornWriteBytes() const { return tornWriteBytes_; }

  // A kill: from the nth call from now that changes the disk (a write, a
  // truncate, an open that creates or empties a file, a remove, a rename,
  // a makeDir) on, every such call fails with EIO and changes nothing, as
  // when the program dies before it. 0 ends it (heal() too).
  void killAt(int nth) {
    killCountdown_ = nth;
    killed_ = false;
  }
  // Calls that change the disk since construction or resetCounts().
  int changes() const { return changes_; }
  // Whether the kill of killAt has struck: the work got as far as its call.
  bool killed() const { return killed_; }

  // Calls of op made since construction or resetCounts(), failed ones included.
  int calls(FsOp op) const;
  void resetCounts();

  // Shorthands kept for older tests.
  void failWrite(int nth, int err, bool sticky = false) { failCall(FsOp::kWrite, nth, err, sticky); }
  // Every open of a path whose text ends with suffix fails with err (err 0
  // ends it); independent of the open counting above.
  void failOpen(const std::string& suffix, int err);
  // Every rename, remove or sync from now on fails with err (0 ends it).
  void failRename(int err) { failCall(FsOp::kRename, 1, err, true); }
  void failRemove(int err) { failCall(FsOp::kRemove, 1, err, true); }
  void failSync(int err) { failCall(FsOp::kSync, 1, err, true); }

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameNoReplace(std::string_view from, std::string_view to) override;
  int syncDir(std::string_view path) override;
  int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) override;
  int makeDir(std::string_view path) override;
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;
  int findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;
  int stat(std::string_view path, FileInfo* out) override;
  // The underlying directory, whose opens count and fail as open() does
  // for the directory's path followed by the name.
  int openDir(std::string_view path, std::unique_ptr<Directory>* out) override;

  // Counts an open of path and answers the error it is to fail with, or 0
  // (open() and the directories this opens call it).
  int openFault(std::string_view path);
  // Counts a call of op and answers the error it is to fail with, or 0
  // (the files this opens call it).
  int nextError(FsOp op);
  // For a call that changes the disk: counts it, and answers EIO once the
  // kill has struck.
  int changeError();

 private:
  struct Fault {
    int calls = 0;
    int countdown = 0;  // calls left until the failing one; 0 = not armed
    int err = 0;
    bool sticky = false;
    bool failing = false;  // a sticky fault has struck
  };
  static std::size_t index(FsOp op) { return static_cast<std::size_t>(op); }
  mutable std::mutex m_;  // guards the faults, the counts and the path fault
  std::array<Fault, kFsOpCount> faults_{};
  std::string openFail_;
  int openErr_ = 0;
  std::size_t tornWriteBytes_ = 0;
  int changes_ = 0;
  int killCountdown_ = 0;
  bool killed_ = false;
  bool servesThreads_ = false;
};

}  // namespace platform::testing
