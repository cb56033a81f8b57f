// A FileSystem confined to one directory (fuzzing only). Every path, however
// it is written, names a place below the root: an absolute path is read from
// the root, a relative one from the root as the current directory, and ".."
// never climbs above the root. fullPath answers the path inside the jail
// ("/" is the root), so a path it gives maps back to the same file. The
// harness writes its fixtures only through the jail, and no symbolic link is
// ever made below the root, so nothing a fuzzed input names can reach
// outside it.
#pragma once

#include <string>
#include <string_view>

#include "platform/testing/forwarding_file_system.h"

namespace fuzz {

class JailFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  // REQUIRES: root is an absolute directory path ending in "/"; base outlives the jail.
  JailFileSystem(platform::FileSystem& base, std::string root);

  int open(std::string_view path, platform::OpenOptions options, std::unique_ptr<platform::File>* out) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int renameNoReplace(std::string_view from, std::string_view to) override;
  int syncDir(std::string_view path) override;
  int tryLock(std::string_view path, std::unique_ptr<platform::FileLock>* out) override;
  int probeLock(std::string_view path) override;
  int probeShareLock(std::string_view path) override;
  int writeAccess(std::string_view path) override;
  int makeDir(std::string_view path) override;
  int fullPath(std::string_view path, std::string* out) override;
  int stat(std::string_view path, platform::FileInfo* out) override;
  // No link is ever made below the root: every path leads to itself.
  int followLinks(std::string_view path, std::string* out) override {
    out->assign(path);
    return 0;
  }
  int copyMode(std::string_view from, std::string_view to) override;
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<platform::DirEntry>* out) override;

  // The path inside the jail, "/" first, "." and ".." folded; a path that
  // ends in a separator keeps one. Empty stays empty (it names no file).
  // REQUIRES: the base folds absolute paths as PosixFileSystem::fullPath.
  std::string jailPath(std::string_view path);
  // Where the jailed path lies on the real file system.
  std::string realPath(std::string_view path);

 private:
  std::string root_;  // without the final "/"
};

}  // namespace fuzz
