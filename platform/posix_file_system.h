// The FileSystem of the machine, over the POSIX C library. A path holding
// a NUL byte names no file: every call answers EINVAL for it.
#pragma once

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem final : public FileSystem {
 public:
  bool servesThreads() const override { return true; }
  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  // renameat2 with RENAME_NOREPLACE; where the file system lacks it, link()
  // then unlink(), which never replaces either.
  int renameNoReplace(std::string_view from, std::string_view to) override;
  int syncDir(std::string_view path) override;
  // flock(): the lock belongs to the open file, not to the process, so it
  // survives the closing of any other descriptor of the file (stat.fk
  // replaced by a purge, say) and is dropped by the kernel at exit.
  int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) override;
  int probeLock(std::string_view path) override;
  // fcntl() F_GETLK for a write lock of the whole file: answers for other
  // processes only (a process's own locks never conflict).
  int probeShareLock(std::string_view path) override;
  // faccessat() with AT_EACCESS: the effective user's permission.
  int writeAccess(std::string_view path) override;
  int makeDir(std::string_view path) override;
  int fullPath(std::string_view path, std::string* out) override;
  int stat(std::string_view path, FileInfo* out) override;
  int followLinks(std::string_view path, std::string* out) override;
  int copyMode(std::string_view from, std::string_view to) override;
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;
  int findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;
  // The directory as a descriptor: its files are opened by openat().
  int openDir(std::string_view path, std::unique_ptr<Directory>* out) override;
};

// Whether a file system of this statfs() f_type keeps flock() locks apart
// from fcntl() ones. NFS, SMB/CIFS and 9p carry a flock() out as an fcntl()
// lock, which would meet the open's own fcntl() lock: there the fcntl()
// lock alone is taken, and the other writers' flock() locks meet it.
bool flockKeptApart(int64_t fsType);

// The path with every "\" read as "/".
std::string nativePath(std::string_view path);

}  // namespace platform
