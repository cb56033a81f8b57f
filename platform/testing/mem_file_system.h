// A FileSystem held in memory (tests only): files are byte vectors, there
// are directories, and every call answers what the POSIX file system
// answers for the same call (error numbers, bytes, listings), so that tests
// of message bases and stores can compare whole files byte for byte without
// touching the disk.
//
//   MemFileSystem fs;                       // "/" exists, nothing else
//   fs.makeDirs("/node/echo");
//   fs.setFile("/node/echo/1.msg", bytes);
//   ... run the code under test on fs ...
//   EXPECT_EQ(fs.file("/node/echo/2.msg"), expected);
//
// Paths: "\" reads as "/", a relative path is taken from "/", "." and ".."
// fold by the text (so "missing/../a" names "/a"). A directory's size is 0.
// Modification times come from the clock given (or stay at the LocalTime
// default). Sharing: a denyWrite open is held like a lock of
// another process, so a second denyWrite open fails with EACCES unless both
// only read; plain opens are never denied. tryLock locks as flock() does: a
// second lock of the same file fails with EWOULDBLOCK until the first is
// destroyed. stat() tells files apart by an inode number of their own
// (device 1); directories answer inode 0. There are no links and no
// special files, so regularOnly
// changes nothing and kCreateNew fails only on a name that is taken.
// syncDir checks that the directory is there. A removed or replaced file
// stays readable through the handles open on it. Not thread-safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace platform::testing {

class MemFileSystem final : public FileSystem {
 public:
  explicit MemFileSystem(Clock* clock = nullptr) : clock_(clock) {}

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameNoReplace(std::string_view from, std::string_view to) override;
  int syncDir(std::string_view path) override;
  int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) override;
  int probeLock(std::string_view path) override;
  int probeShareLock(std::string_view path) override;
  int makeDir(std::string_view path) override;
  int fullPath(std::string_view path, std::string* out) override;
  int stat(std::string_view path, FileInfo* out) override;
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;

  // Fixture helpers. makeDirs makes every missing level; setFile makes or
  // replaces a file (its directory must exist: false otherwise); file gives
  // the bytes of a file, nullopt when there is none; paths lists every
  // file and directory, sorted, "/" left out.
  bool makeDirs(std::string_view path);
  bool setFile(std::string_view path, std::string_view bytes);
  std::optional<std::string> file(std::string_view path) const;
  std::vector<std::string> paths() const;

  // The shared state of a file's bytes and locks (used by the open files).
  struct Data {
    std::vector<char> bytes;
    LocalTime modified;
    int readLocks = 0;
    bool writeLock = false;
    bool exclusiveLock = false;  // tryLock
    uint64_t inode = 0;          // from 1, never used twice
  };
  LocalTime now() const { return clock_ != nullptr ? clock_->now() : LocalTime{}; }

 private:
  struct Node {
    bool isDir = false;
    std::shared_ptr<Data> data;  // files only
    LocalTime modified;          // directories
  };
  static std::string normal(std::string_view path);
  static std::string parentOf(const std::string& path);
  // 0 when the parent of path is an existing directory, else ENOENT or ENOTDIR.
  int parentError(const std::string& path) const;
  const Node* find(const std::string& path) const;
  // The normal path and the node of a file path (none when missing); EISDIR
  // for a directory, or the error of a path that names no file.
  int fileAt(std::string_view path, std::string* p, const Node** node) const;
  // A new empty file at the normal path p.
  std::shared_ptr<Data> newFile(const std::string& p);

  // A new file's data, its inode number the next one.
  std::shared_ptr<Data> newData();

  Clock* clock_;
  uint64_t lastInode_ = 0;
  std::map<std::string, Node> nodes_;  // by normal path; "/" implied
};

}  // namespace platform::testing
