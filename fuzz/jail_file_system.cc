/*
 * Rewrites the paths of file calls so that they land below root_, then lets the base file system
 * do the work and passes its result code back. jailPath folds a path against a pretend root "/",
 * and realPath puts root_ in front of that. fullPath stops before that last step, and findFiles
 * folds just the directory part of its pattern.
 */
#include "fuzz/jail_file_system.h"

namespace fuzz {

// Folded paths begin with "/", so root_ must not end in one: "/tmp/x/" is kept as "/tmp/x", and
// "/" as an empty string.
JailFileSystem::JailFileSystem(platform::FileSystem& base, std::string root)
    : ForwardingFileSystem(base), root_(std::move(root)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

std::string JailFileSystem::jailPath(std::string_view path) {
  if (path.empty()) return {};
  // Read from the real root, the base folds "." and ".." without looking at
  // the disk; a path it refuses (a NUL inside) goes on as it is, to be
  // refused again by the call it is for.
  std::string rooted = "/" + std::string(path);
  std::string folded;
  // With the leading "/" a ".." has nothing above it to climb to: "../a/./b" becomes "/../a/./b"
  // and folds to "/a/b".
  return base().fullPath(rooted, &folded) == 0 ? folded : rooted;
}

std::string JailFileSystem::realPath(std::string_view path) {
  std::string inside = jailPath(path);
  // Without this test an empty path would turn into root_ itself, and a remove or rename would be
  // aimed at the jail's own directory.
  return inside.empty() ? inside : root_ + inside;
}

int JailFileSystem::open(std::string_view path, platform::OpenOptions options,
                         std::unique_ptr<platform::File>* out) {
  return base().open(realPath(path), options, out);
}

int JailFileSystem::remove(std::string_view path) { return base().remove(realPath(path)); }

int JailFileSystem::rename(std::string_view from, std::string_view to) {
  return base().rename(realPath(from), realPath(to));
}

int JailFileSystem::renameNoReplace(std::string_view from, std::string_view to) {
  return base().renameNoReplace(realPath(from), realPath(to));
}

int JailFileSystem::syncDir(std::string_view path) { return base().syncDir(realPath(path)); }

int JailFileSystem::tryLock(std::string_view path, std::unique_ptr<platform::FileLock>* out) {
  return base().tryLock(realPath(path), out);
}

int JailFileSystem::makeDir(std::string_view path) { return base().makeDir(realPath(path)); }

int JailFileSystem::fullPath(std::string_view path, std::string* out) {
  *out = path.empty() ? std::string("/") : jailPath(path);
  return 0;
}

int JailFileSystem::probeLock(std::string_view path) { return base().probeLock(realPath(path)); }

int JailFileSystem::probeShareLock(std::string_view path) { return base().probeShareLock(realPath(path)); }

int JailFileSystem::writeAccess(std::string_view path) { return base().writeAccess(realPath(path)); }

int JailFileSystem::stat(std::string_view path, platform::FileInfo* out) {
  return base().stat(realPath(path), out);
}

int JailFileSystem::copyMode(std::string_view from, std::string_view to) {
  return base().copyMode(realPath(from), realPath(to));
}

int JailFileSystem::findFiles(std::string_view pattern, uint32_t attrMask,
                              std::vector<platform::DirEntry>* out) {
  std::string dir;
  std::string mask;
  platform::splitPattern(pattern, &dir, &mask);
  // "./" stands in for a missing directory, so inside is never empty and back() is valid.
  std::string inside = jailPath(dir.empty() ? std::string_view("./") : std::string_view(dir));
  if (inside.back() != '/') inside += '/';
  return base().findFiles(root_ + inside + mask, attrMask, out);
}

}  // namespace fuzz
