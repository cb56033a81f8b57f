// The file-system seam. Everything the program does with files goes through
// a FileSystem; operations answer an error number (errno values, 0 = done),
// never throw. Paths are written with "/"; a "\" in a path is read as "/"
// (configurations copied from DOS nodes keep working).
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace platform {

enum class OpenMode {
  kRead,       // existing file, read only
  kWrite,      // existing file, write only
  kReadWrite,  // existing file, read and write
  kCreate,     // create, or empty an existing file; read and write
  kCreateNew,  // create a file that is not there yet; read and write. EEXIST
               // when the name is taken by anything, a symbolic link included
               // (a link is never followed)
};

// Sharing: with denyWrite the file is held under a non-blocking advisory
// write lock (a read lock when opened for reading) while it is open;
// opening a file that another holder has so locked fails with EACCES, as a
// denied share would. Other holders are other processes, and other denyWrite
// opens of the same file in this process: a file held once is never opened
// held again. The lock belongs to the open file, so no other open or close
// of the file ends it. A name that another holder removed while it held the
// file answers ENOENT once the lock is had. A kCreateNew file that another
// holder locked before this open could, or removed, answers EEXIST: the
// name was taken.
//
// With append every write goes to the end of the file, wherever the position
// stands, in one step: records and lines added while another program writes
// the same file never overwrite each other.
//
// With regularOnly only a regular file opens; a device, FIFO or socket
// answers EPERM without the open waiting on it (a directory answers EISDIR
// in every mode). For text inputs, which a run reads to their end, and the
// files of message bases. A denyWrite open looks at the file once it has
// its lock (one look serves the kind, the link count, the stamp and the
// size), yet answers for a file of the wrong kind whether or not the lock
// was had.
struct OpenOptions {
  OpenMode mode = OpenMode::kRead;
  bool denyWrite = false;
  bool append = false;
  bool regularOnly = false;
};

// An open file. Every operation answers 0 or an error number. The
// destructor closes the file and ignores errors; call close() to see them.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes; *got is the number read, fewer than n only at the
  // end of the file (0 there).
  virtual int read(void* buf, std::size_t n, std::size_t* got) = 0;
  // Writes all n bytes or fails; *put is the number written.
  virtual int write(const void* buf, std::size_t n, std::size_t* put) = 0;
  virtual int seek(int64_t pos) = 0;
  virtual int seekEnd() = 0;
  virtual int tell(int64_t* pos) = 0;
  virtual int size(int64_t* size) = 0;
  // read and write at pos, whatever the position stands at; the position
  // afterwards is unspecified (seek before a read or write that follows).
  // Not for a file opened with append. By default a seek and a read or
  // write; the machine's kind makes one positional call of it.
  virtual int readAt(int64_t pos, void* buf, std::size_t n, std::size_t* got) {
    *got = 0;
    if (int err = seek(pos)) return err;
    return read(buf, n, got);
  }
  virtual int writeAt(int64_t pos, const void* buf, std::size_t n, std::size_t* put) {
    *put = 0;
    if (int err = seek(pos)) return err;
    return write(buf, n, put);
  }
  // The file's size as the open found it (for a denyWrite open, once its
  // lock was had). REQUIRES: nothing written or cut through this file
  // since the open. By default size(); the machine's kind answers what its
  // open asked already.
  virtual int sizeAtOpen(int64_t* size) { return this->size(size); }
  // Cuts the file at the current position.
  virtual int truncate() = 0;
  // Forces written data to the disk.
  virtual int sync() = 0;
  virtual int close() = 0;
  // The file's last-modification time as the open found it (a file read
  // once gets its stamp without asking the file system again). Kinds of
  // file that cannot tell answer ENOSYS.
  virtual int modifiedAtOpen(LocalTime* out) {
    (void)out;
    return ENOSYS;
  }
};

// An exclusive lock taken with FileSystem::tryLock; destroying it releases
// the lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A directory held open, for opening many files in it by name: the kind of
// the machine opens each relative to the directory, without walking the
// directory's path again for every file.
class Directory {
 public:
  virtual ~Directory() = default;
  // Opens the directory's file `name` as FileSystem::open opens the
  // directory's path text followed by name, with the same answers. A file
  // that *out holds is replaced; its storage may serve the new one.
  virtual int open(std::string_view name, OpenOptions options, std::unique_ptr<File>* out) = 0;
};

// DOS attribute bits as directory searches report and select them.
enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,  // name begins with "."
  kAttrSystem = 0x04,  // neither a regular file nor a directory
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,  // set on every regular file
  kAttrAny = 0x3F,
};

struct DirEntry {
  std::string name;  // without directory
  uint32_t attributes = 0;
  uint32_t dosTime = 0;  // DOS packed file time of the modification time
  int64_t size = 0;
  LocalTime modified;
};

struct FileInfo {
  bool exists = false;
  bool isDirectory = false;
  bool isRegular = false;
  int64_t size = 0;
  LocalTime modified;
  // Which file it is, links followed: two paths lead to one file when both
  // device and inode are equal. Inode 0: the file system cannot tell.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Whether two answers of stat() are one file (both known).
inline bool sameFile(const FileInfo& a, const FileInfo& b) {
  return a.exists && b.exists && a.inode != 0 && a.device == b.device && a.inode == b.inode;
}

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Whether calls from several threads at once are safe, each thread using
  // files and directories of its own. Test doubles that count or fake
  // calls answer false.
  virtual bool servesThreads() const { return false; }
  virtual int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) = 0;
  virtual int remove(std::string_view path) = 0;
  // Replaces `to` when it exists, in one step.
  virtual int rename(std::string_view from, std::string_view to) = 0;
  // Gives the file `from` the name `to` only when that name is free: EEXIST
  // when anything has it (a dangling symbolic link included), and nothing
  // changes. Another program sees `to` appear with the whole file.
  virtual int renameNoReplace(std::string_view from, std::string_view to) = 0;
  // Forces the directory's entries (names made, renamed or removed in it) to
  // the disk, so that they survive a power cut. An empty path is the working
  // directory.
  virtual int syncDir(std::string_view path) = 0;
  // Takes an exclusive lock of the file at path, which is made empty when
  // missing (never through a symbolic link; only a regular file is locked,
  // anything else answers EPERM). Answers EWOULDBLOCK at once while another
  // holder has it, this process's own earlier locks of the path included.
  // The lock lasts while *out lives and ends with the process however that
  // ends, so it never outlives a killed run.
  virtual int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) = 0;
  // Asks whether another holder has the lock tryLock takes, without taking
  // it, making the file or waiting: the existing regular file is opened for
  // reading and tried with a shared lock that is let go at once. 0 when it
  // is free, EWOULDBLOCK while it is held, ENOENT when there is no such
  // file. By default: 0 for an existing file, ENOENT otherwise.
  virtual int probeLock(std::string_view path);
  // Whether another process holds the existing file under a denyWrite open
  // (the lock such an open takes, for reading or writing), asked without
  // taking a lock or waiting: 0 when none does, EACCES while one does (a
  // denyWrite open for writing would be refused), ENOENT when there is no
  // such file. By default: 0 for an existing file.
  virtual int probeShareLock(std::string_view path);
  // Whether the user running the program may write the existing file or
  // directory at path, as the system answers for that user's permissions
  // and a read-only mount (access() with W_OK, for the effective user):
  // 0, or the error a write would meet (EACCES, EROFS; ENOENT when nothing
  // is there). Changes nothing. By default: 0 for anything that exists.
  virtual int writeAccess(std::string_view path);
  virtual int makeDir(std::string_view path) = 0;
  virtual int fullPath(std::string_view path, std::string* out) = 0;
  virtual int stat(std::string_view path, FileInfo* out) = 0;
  // Where a file written at path lands: path, or when it is a symbolic link
  // the file that the link leads to, links followed to the end (a relative
  // link read from the link's directory). A path that does not exist, or a
  // link that dangles, answers the last name reached. ELOOP for a loop of
  // links. By default: path (a file system without links).
  virtual int followLinks(std::string_view path, std::string* out) {
    out->assign(path);
    return 0;
  }
  // Gives the file at `to` the permission bits of the file at `from`. By
  // default: 0, changing nothing (a file system without modes).
  virtual int copyMode(std::string_view from, std::string_view to) {
    (void)from;
    (void)to;
    return 0;
  }
  // Wildcard search: pattern is a directory part (may be empty) followed by
  // a DOS mask matched case-insensitively ("*.*" matches every name). An
  // entry is listed when its hidden, system and directory bits are all in
  // attrMask; regular files always qualify. Order: as the directory gives it.
  // A missing directory answers ENOENT; no match answers 0 and no entries.
  virtual int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) = 0;
  // findFiles for a caller that opens what it lists: the entries' names and
  // attributes are the same, size, dosTime and modified may be left unset
  // (the POSIX file system then takes the kind from the listing and asks
  // for no file's details).
  virtual int findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
    return findFiles(pattern, attrMask, out);
  }
  // Opens the directory at path ("/" at its end or not; empty is the
  // working directory) for Directory::open; ENOENT, ENOTDIR and the like
  // when it is no directory that can be opened. By default its files are
  // opened through open() by path text; the machine's kind holds the
  // directory itself.
  virtual int openDir(std::string_view path, std::unique_ptr<Directory>* out);
};

// The text that names a file of the directory at path when the name is put
// after it: path with a "/" after it, unless empty or ending in "/" or "\".
std::string directoryPrefix(std::string_view path);

// A Directory whose files are opened through fs.open(prefix + name), the
// prefix taken as text (the default of openDir, with "/" after the path).
std::unique_ptr<Directory> pathDirectory(FileSystem& fs, std::string_view prefix);

// Maps an errno value to the DOS error code the program's messages know
// (2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 8 not enough memory, 12 invalid access code);
// `path` tells "file" from "path" not found. Every other error maps to
// kDosUnknownError + err, outside the DOS codes, so that it is never
// mistaken for one of them.
inline constexpr int kDosUnknownError = 1000;
int dosErrorCode(int err, FileSystem& fs, std::string_view path);

// The system's text for an error number ("No such file or directory").
std::string systemErrorText(int err);

// Splits a search pattern into its directory part (up to and including the
// last "/" or "\") and its mask.
void splitPattern(std::string_view pattern, std::string* dir, std::string* mask);

// Folds "." and ".." and repeated "/" of a "/"-separated path by its text
// (the path need not exist); the result starts with "/", has no trailing
// "/" and is "/" when nothing is left.
std::string foldPath(std::string_view path);

}  // namespace platform
