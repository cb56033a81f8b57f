#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/wildcard.h"

namespace platform {

namespace {

// The largest count one read() call transfers on Linux; a longer request
// comes back short without being at the end.
constexpr std::size_t kMaxOneRead = 0x7ffff000;

class PosixFile final : public File {
 public:
  // st: the file's status as the open found it, when known.
  PosixFile(int fd, const struct stat* st) { reopen(fd, st); }
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Becomes the file fd, as a new PosixFile(fd, st) would; a file still
  // open is closed first (errors ignored, as the destructor does).
  void reopen(int fd, const struct stat* st) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    known_ = st != nullptr;
    regular_ = known_ && S_ISREG(st->st_mode);
    modified_ = known_ ? st->st_mtime : 0;
    size_ = known_ ? st->st_size : 0;
  }

  int read(void* buf, std::size_t n, std::size_t* got) override { return readFrom(-1, buf, n, got); }
  int write(const void* buf, std::size_t n, std::size_t* put) override { return writeTo(-1, buf, n, put); }
  int readAt(int64_t pos, void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    return pos < 0 ? EINVAL : readFrom(pos, buf, n, got);
  }
  int writeAt(int64_t pos, const void* buf, std::size_t n, std::size_t* put) override {
    *put = 0;
    return pos < 0 ? EINVAL : writeTo(pos, buf, n, put);
  }
  int seek(int64_t pos) override { return ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0 ? errno : 0; }
  int seekEnd() override { return ::lseek(fd_, 0, SEEK_END) < 0 ? errno : 0; }
  int tell(int64_t* pos) override {
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) return errno;
    *pos = p;
    return 0;
  }
  int size(int64_t* size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    *size = st.st_size;
    return 0;
  }
  int sizeAtOpen(int64_t* size) override {
    if (!known_) return this->size(size);
    *size = size_;
    return 0;
  }
  int truncate() override {
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) return errno;
    return ::ftruncate(fd_, p) != 0 ? errno : 0;
  }
  int sync() override { return ::fsync(fd_) != 0 ? errno : 0; }
  int close() override {
    if (fd_ < 0) return EBADF;
    int r = ::close(fd_);
    fd_ = -1;
    return r != 0 ? errno : 0;
  }
  int modifiedAtOpen(LocalTime* out) override {
    if (!known_) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) return errno;
      known_ = true;
      regular_ = S_ISREG(st.st_mode);
      modified_ = st.st_mtime;
      size_ = st.st_size;
    }
    *out = localTimeOf(modified_);
    return 0;
  }

 private:
  // read or write from the position (pos -1) or at pos (pread, pwrite).
  int readFrom(int64_t pos, void* buf, std::size_t n, std::size_t* got) {
    *got = 0;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      const std::size_t asked = n - *got;
      ssize_t r = pos < 0 ? ::read(fd_, p + *got, asked)
                          : ::pread(fd_, p + *got, asked, static_cast<off_t>(pos + static_cast<int64_t>(*got)));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
      // A regular file answers less than asked only at its end (the program
      // has no signal handler to cut a read short): a small file is read in
      // one call, without a second one to find the end.
      if (regular_ && static_cast<std::size_t>(r) < asked && asked <= kMaxOneRead) break;
    }
    return 0;
  }
  int writeTo(int64_t pos, const void* buf, std::size_t n, std::size_t* put) {
    *put = 0;
    const auto* p = static_cast<const char*>(buf);
    while (*put < n) {
      const std::size_t left = n - *put;
      ssize_t r = pos < 0 ? ::write(fd_, p + *put, left)
                          : ::pwrite(fd_, p + *put, left, static_cast<off_t>(pos + static_cast<int64_t>(*put)));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) return EIO;
      *put += static_cast<std::size_t>(r);
    }
    return 0;
  }

  int fd_ = -1;
  bool known_ = false;  // regular_, modified_ and size_ hold the file's status
  bool regular_ = false;
  int64_t modified_ = 0;
  int64_t size_ = 0;
};

// Closes fd on every path out of a function that has not handed it on.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

class PosixLock final : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }  // closing the only descriptor ends the lock

 private:
  int fd_;
};

}  // namespace

bool flockKeptApart(int64_t fsType) {
  switch (static_cast<uint32_t>(fsType)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x01021997:  // 9p
      return false;
    default: return true;
  }
}

namespace {

// The lock of a denyWrite open: a read lock for a reader, a write lock
// otherwise, either of which keeps other processes from the write lock a
// writer asks for. An fcntl() lock of the open file description (it stays
// however many other descriptors of the file this process opens and
// closes), and where the file system keeps flock() locks apart from fcntl()
// ones a flock() lock too, so that writers locking either way see it and
// are seen. 0, EACCES while another holder has either, or the error.
int lockShared(int fd, bool reader) {
  struct flock lk {};
  lk.l_type = reader ? F_RDLCK : F_WRLCK;
  lk.l_whence = SEEK_SET;
  int r = ::fcntl(fd, F_OFD_SETLK, &lk);
  if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_SETLK, &lk);  // a kernel without them
  if (r != 0) return (errno == EAGAIN || errno == EACCES) ? EACCES : errno;
  struct statfs where {};
  if (::fstatfs(fd, &where) == 0 && !flockKeptApart(static_cast<int64_t>(where.f_type))) return 0;
  while ((r = ::flock(fd, (reader ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) return errno == EWOULDBLOCK ? EACCES : errno;
  return 0;
}

// The answer an open gives for a file of status st: EISDIR for a directory,
// and with regularOnly EPERM for anything else that is not a regular file;
// 0 when it may be opened.
int kindError(const struct stat& st, bool regularOnly) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return regularOnly && !S_ISREG(st.st_mode) ? EPERM : 0;
}

// The opened file's kind: 0 for a regular file, else the answer for it.
int regularFileError(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  return kindError(st, true);
}

uint32_t attributesOf(const std::string& name, const struct stat& st) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a |= kAttrArchive;
  } else {
    a |= kAttrSystem;
  }
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  return a;
}

FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.exists = true;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.modified = localTimeOf(st.st_mtime);
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  return info;
}

// A NUL byte would cut the path short at the system call: such a path names
// no file.
bool hasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

std::string nativePath(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

namespace {

// open() of path relative to dirfd (AT_FDCWD: the working directory), p
// being the native path. The file object that *out holds, when it is one of
// ours, is reused for the new file.
int openAt(int dirfd, const std::string& p, OpenOptions options, std::unique_ptr<File>* out) {
  int flags = O_CLOEXEC;
  switch (options.mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kWrite: flags |= O_WRONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  if (options.append) flags |= O_APPEND;
  // A FIFO would block the open until a writer came, a terminal would
  // become the controlling one: neither may happen before the check.
  if (options.regularOnly) flags |= O_NONBLOCK | O_NOCTTY;
  if (p.empty()) return ENOENT;
  // Opening for the lock first and emptying afterwards keeps a locked file intact.
  bool truncateLater = options.mode == OpenMode::kCreate && options.denyWrite;
  if (truncateLater) flags &= ~O_TRUNC;
  FdGuard fd(::openat(dirfd, p.c_str(), flags, 0666));
  if (fd.get() < 0) return errno;
  // One fstat serves the kind check, the file's stamp and its size: for a
  // denyWrite open the one after the lock, which must be asked anyway.
  // O_NONBLOCK has no effect on a regular file, so it may stay set.
  struct stat st {};
  bool known = false;
  if (!options.denyWrite) {
    known = ::fstat(fd.get(), &st) == 0;
    if (options.regularOnly && !known) return errno;
    if (known)
      if (int err = kindError(st, options.regularOnly)) return err;
  } else {
    // A file made here that another holder locked first (between the open
    // and the lock), or whose name was removed meanwhile (another run's
    // clean-up), counts as a name that is taken. A file of the wrong kind
    // answers for its kind, locked or not.
    if (int err = lockShared(fd.get(), options.mode == OpenMode::kRead)) {
      if (::fstat(fd.get(), &st) == 0)
        if (int kind = kindError(st, options.regularOnly)) return kind;
      return options.mode == OpenMode::kCreateNew && err == EACCES ? EEXIST : err;
    }
    if (::fstat(fd.get(), &st) != 0) return errno;
    known = true;
    if (int err = kindError(st, options.regularOnly)) return err;
    if (st.st_nlink == 0) return options.mode == OpenMode::kCreateNew ? EEXIST : ENOENT;
    if (truncateLater) {
      if (::ftruncate(fd.get(), 0) != 0) return errno;
      st.st_size = 0;
    }
  }
  if (auto* reused = dynamic_cast<PosixFile*>(out->get())) {
    reused->reopen(fd.release(), known ? &st : nullptr);
  } else {
    *out = std::make_unique<PosixFile>(fd.release(), known ? &st : nullptr);
  }
  return 0;
}

// A directory open as a descriptor: its files are opened by openat. A name
// that a path open would read differently (one holding "/" or a backslash, or an
// empty one) goes by the path text instead, so the answers stay the same.
class PosixDirectory final : public Directory {
 public:
  PosixDirectory(PosixFileSystem& fs, int fd, std::string prefix)
      : fs_(fs), fd_(fd), prefix_(std::move(prefix)) {}
  ~PosixDirectory() override { ::close(fd_); }
  int open(std::string_view name, OpenOptions options, std::unique_ptr<File>* out) override {
    if (hasNul(name)) return EINVAL;
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; })) {
      name_.assign(prefix_).append(name);
      return fs_.open(name_, options, out);
    }
    name_.assign(name);
    return openAt(fd_, name_, options, out);
  }

 private:
  PosixFileSystem& fs_;
  int fd_;
  std::string prefix_;  // the directory's path with "/" at its end, or empty
  std::string name_;    // the name as a C string, its storage kept
};

}  // namespace

int PosixFileSystem::open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) {
  if (hasNul(path)) return EINVAL;
  return openAt(AT_FDCWD, nativePath(path), options, out);
}

int PosixFileSystem::openDir(std::string_view path, std::unique_ptr<Directory>* out) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  FdGuard fd(::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  *out = std::make_unique<PosixDirectory>(*this, fd.release(), directoryPrefix(p));
  return 0;
}

int PosixFileSystem::remove(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  return ::unlink(nativePath(path).c_str()) != 0 ? errno : 0;
}

int PosixFileSystem::rename(std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to)) return EINVAL;
  return ::rename(nativePath(from).c_str(), nativePath(to).c_str()) != 0 ? errno : 0;
}

int PosixFileSystem::renameNoReplace(std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to)) return EINVAL;
  std::string f = nativePath(from);
  std::string t = nativePath(to);
  if (::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // The file system has no such rename: a second name, then the first goes.
  if (::link(f.c_str(), t.c_str()) != 0) return errno;
  if (::unlink(f.c_str()) != 0) {
    int err = errno;
    ::unlink(t.c_str());
    return err;
  }
  return 0;
}

int PosixFileSystem::syncDir(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  FdGuard fd(::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  return ::fsync(fd.get()) != 0 ? errno : 0;
}

int PosixFileSystem::tryLock(std::string_view path, std::unique_ptr<FileLock>* out) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  if (p.empty()) return ENOENT;
  FdGuard fd(::open(p.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (fd.get() < 0) return errno == ELOOP ? EPERM : errno;
  if (int err = regularFileError(fd.get())) return err;
  int r;
  while ((r = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) return errno;  // EWOULDBLOCK while another holder has it
  *out = std::make_unique<PosixLock>(fd.release());
  return 0;
}

int PosixFileSystem::probeLock(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  if (p.empty()) return ENOENT;
  FdGuard fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ELOOP ? EPERM : errno;
  if (int err = regularFileError(fd.get())) return err;
  int r;
  while ((r = ::flock(fd.get(), LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) return errno;
  ::flock(fd.get(), LOCK_UN);
  return 0;
}

int PosixFileSystem::probeShareLock(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  if (p.empty()) return ENOENT;
  FdGuard fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  if (::fcntl(fd.get(), F_GETLK, &lk) != 0) return errno;
  return lk.l_type == F_UNLCK ? 0 : EACCES;
}

int PosixFileSystem::writeAccess(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  if (p.empty()) p = ".";
  return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

int PosixFileSystem::makeDir(std::string_view path) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ::mkdir(p.c_str(), 0777) != 0 ? errno : 0;
}

int PosixFileSystem::fullPath(std::string_view path, std::string* out) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  if (p.empty() || p[0] != '/') {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return errno;
    std::string cwd = buf;
    if (cwd.back() != '/') cwd += '/';
    p = cwd + p;
  }
  std::string r = foldPath(p);
  if (r != "/" && p.back() == '/') r += "/";
  *out = r;
  return 0;
}

int PosixFileSystem::followLinks(std::string_view path, std::string* out) {
  if (hasNul(path)) return EINVAL;
  std::string p = nativePath(path);
  // As the system counts a loop: 40 links on the way (SYMLOOP_MAX on Linux).
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = p;
      return 0;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    if (target.empty() || target[0] != '/') {
      const std::size_t slash = p.rfind('/');
      target = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + target;
    }
    p = target;
  }
  return ELOOP;
}

int PosixFileSystem::copyMode(std::string_view from, std::string_view to) {
  if (hasNul(from) || hasNul(to)) return EINVAL;
  struct stat st {};
  if (::stat(nativePath(from).c_str(), &st) != 0) return errno;
  return ::chmod(nativePath(to).c_str(), st.st_mode & 07777) != 0 ? errno : 0;
}

int PosixFileSystem::stat(std::string_view path, FileInfo* out) {
  if (hasNul(path)) {
    *out = FileInfo{};
    return EINVAL;
  }
  struct stat st {};
  if (::stat(nativePath(path).c_str(), &st) != 0) {
    *out = FileInfo{};
    return errno;
  }
  *out = infoOf(st);
  return 0;
}

namespace {

// The entry's status by fstatat in the open directory: no walk of the path
// for every name, and a symbolic link followed as a stat of the path
// follows it. False when the entry has vanished or its link dangles.
bool statEntry(DIR* d, const struct dirent& e, struct stat* st) {
  return ::fstatat(::dirfd(d), e.d_name, st, 0) == 0;
}

// The entry's kind into st->st_mode: from the listing where it tells
// (d_type), else by statEntry, which then fills the whole of *st (*full).
bool entryKind(DIR* d, const struct dirent& e, struct stat* st, bool* full) {
  *full = false;
  switch (e.d_type) {
    case DT_REG: st->st_mode = S_IFREG; return true;
    case DT_DIR: st->st_mode = S_IFDIR; return true;
    case DT_FIFO: st->st_mode = S_IFIFO; return true;
    case DT_CHR: st->st_mode = S_IFCHR; return true;
    case DT_BLK: st->st_mode = S_IFBLK; return true;
    case DT_SOCK: st->st_mode = S_IFSOCK; return true;
    default: break;  // a link, or a file system that does not say
  }
  *full = true;
  return statEntry(d, e, st);
}

// findFiles (details: size and times as well) and findNames. An entry that
// its kind or name leaves out costs no stat.
int listDirectory(std::string_view pattern, uint32_t attrMask, bool details, std::vector<DirEntry>* out) {
  out->clear();
  if (hasNul(pattern)) return EINVAL;
  std::string dir, mask;
  splitPattern(nativePath(pattern), &dir, &mask);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno;
  const auto leftOut = [attrMask](uint32_t attributes) {
    return ((attributes & (kAttrHidden | kAttrSystem | kAttrDirectory)) & ~attrMask) != 0;
  };
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!wildcardMatch(mask, name)) continue;
    struct stat st {};
    bool full = false;
    if (!entryKind(d, *e, &st, &full)) continue;
    DirEntry entry;
    entry.attributes = attributesOf(name, st);
    if (leftOut(entry.attributes)) continue;
    if (details) {
      if (!full) {
        if (!statEntry(d, *e, &st)) continue;
        entry.attributes = attributesOf(name, st);  // replaced since the listing was read
        if (leftOut(entry.attributes)) continue;
      }
      entry.size = st.st_size;
      entry.modified = localTimeOf(st.st_mtime);
      entry.dosTime = dosFileTime(entry.modified);
    }
    entry.name = std::move(name);
    out->push_back(std::move(entry));
  }
  ::closedir(d);
  return 0;
}

}  // namespace

int PosixFileSystem::findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
  return listDirectory(pattern, attrMask, true, out);
}

int PosixFileSystem::findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
  return listDirectory(pattern, attrMask, false, out);
}

}  // namespace platform
