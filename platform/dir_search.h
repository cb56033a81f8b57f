// One wildcard directory search in the find-first / find-next form, over
// FileSystem::findFiles. After each call the fields describe the entry
// found; the result is true exactly when there was one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/str_n.h"

namespace platform {

class DirSearch {
 public:
  explicit DirSearch(FileSystem& fs) : fs_(fs) {}

  // mask: a directory part and a DOS wildcard; the low 16 bits of attributes
  // select entry kinds (see kAttr*). A failing search is false.
  bool findFirst(std::string_view mask, uint32_t attributes);
  bool findNext();
  void findClose() {}

  // The platform's error number of the last findFirst; 0 when the search
  // ran (with or without a match).
  int error() const { return error_; }
  const Str255& name() const { return name_; }  // without directory
  uint32_t attributes() const { return attributes_; }
  uint32_t time() const { return time_; }  // DOS file time
  uint32_t size() const { return size_; }

 private:
  bool take();

  FileSystem& fs_;
  std::vector<DirEntry> entries_;
  std::size_t next_ = 0;
  int error_ = 0;
  Str255 name_;
  uint32_t attributes_ = 0;
  uint32_t time_ = 0;
  uint32_t size_ = 0;
};

}  // namespace platform
