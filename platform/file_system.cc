/*
 * Builds the answers a FileSystem gives by default from its own virtual stat() and open(), and
 * does the text work on paths and error numbers around them. Overriding stat() therefore also
 * changes what openDir, the probes, writeAccess and dosErrorCode answer. A directory from the
 * default openDir refers to its FileSystem, which must outlive it.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <cstring>

namespace platform {

void splitPattern(std::string_view pattern, std::string* dir, std::string* mask) {
  std::size_t cut = pattern.find_last_of("/\\");
  if (cut == std::string_view::npos) {
    dir->clear();
    mask->assign(pattern);
  } else {
    // The separator stays with the directory, so "/x" gives "/" and "x" and the root is not
    // mistaken for an empty part.
    dir->assign(pattern.substr(0, cut + 1));
    mask->assign(pattern.substr(cut + 1));
  }
}

namespace {

class PathDirectory final : public Directory {
 public:
  PathDirectory(FileSystem& fs, std::string_view prefix) : fs_(fs), prefix_(prefix) {}
  int open(std::string_view name, OpenOptions options, std::unique_ptr<File>* out) override {
    path_.assign(prefix_).append(name);
    return fs_.open(path_, options, out);
  }

 private:
  FileSystem& fs_;
  std::string prefix_;
  std::string path_;  // prefix_ + name, its storage kept for the next open
};

}  // namespace

std::string directoryPrefix(std::string_view path) {
  std::string prefix(path);
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  return prefix;
}

std::unique_ptr<Directory> pathDirectory(FileSystem& fs, std::string_view prefix) {
  return std::make_unique<PathDirectory>(fs, prefix);
}

int FileSystem::openDir(std::string_view path, std::unique_ptr<Directory>* out) {
  if (!path.empty()) {
    FileInfo info;
    if (int err = stat(path, &info); err != 0) return err;
    if (!info.exists) return ENOENT;
    if (!info.isDirectory) return ENOTDIR;
  }
  *out = pathDirectory(*this, directoryPrefix(path));
  return 0;
}

int FileSystem::probeLock(std::string_view path) {
  FileInfo info;
  if (int err = stat(path, &info); err != 0) return err;
  return info.exists ? 0 : ENOENT;
}

// Only ENOENT passes through: an EACCES from an overridden writeAccess would otherwise read as a
// lock being held.
int FileSystem::probeShareLock(std::string_view path) { return writeAccess(path) == ENOENT ? ENOENT : 0; }

int FileSystem::writeAccess(std::string_view path) {
  FileInfo info;
  if (int err = stat(path, &info); err != 0) return err;
  return info.exists ? 0 : ENOENT;
}

int dosErrorCode(int err, FileSystem& fs, std::string_view path) {
  switch (err) {
    case 0: return 0;
    case ENOENT: {
      std::string dir, name;
      splitPattern(path, &dir, &name);
      // Without a directory part the name lies in the working directory, so only the file can be
      // missing.
      if (dir.empty()) return 2;
      FileInfo info;
      return (fs.stat(dir, &info) == 0 && info.isDirectory) ? 2 : 3;
    }
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EINVAL: return 12;
    default: return kDosUnknownError + err;
  }
}

std::string systemErrorText(int err) { return std::strerror(err); }

// Splits at "/" alone; a backslash stays part of a name. "/a/./b//../c" collects a and b, drops b
// at "..", adds c and gives "/a/c".
std::string foldPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      // At the root ".." has nothing to drop and is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // Steps past the end after the last part, which ends the loop.
    i = j + 1;
  }
  std::string r;
  for (std::string_view part : parts) (r += '/') += part;
  return r.empty() ? "/" : r;
}

}  // namespace platform
