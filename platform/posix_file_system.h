// The FileSystem of the machine, over the POSIX C library. A path holding
// a NUL byte names no file: every call answers EINVAL for it.
#pragma once

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem final : public FileSystem {
 public:
  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override;
  int remove(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int makeDir(std::string_view path) override;
  int fullPath(std::string_view path, std::string* out) override;
  int stat(std::string_view path, FileInfo* out) override;
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;
  int findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override;
};

// The path with every "\" read as "/".
std::string nativePath(std::string_view path);

}  // namespace platform
