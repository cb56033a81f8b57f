// A FileSystem that hands every call to another one (tests only). Fakes
// derive from it and override just the calls they change.
#pragma once

#include "platform/file_system.h"

namespace platform::testing {

// Passes its calls on unchanged to the file system given at construction and returns the answer as
// it came. A derived class overrides what it wants to change, then reaches the wrapped object
// through base() or calls the method of this class to let a call through, as KillPointFileSystem
// does. The one thing stored is the reference, so wrappers can be stacked.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& base) : base_(base) {}

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override {
    return base_.open(path, options, out);
  }
  int remove(std::string_view path) override { return base_.remove(path); }
  int rename(std::string_view from, std::string_view to) override { return base_.rename(from, to); }
  // Goes to the base as a call of its own, not through rename(), so a derived class that overrides
  // only rename() does not see it.
  int renameNoReplace(std::string_view from, std::string_view to) override {
    return base_.renameNoReplace(from, to);
  }
  int syncDir(std::string_view path) override { return base_.syncDir(path); }
  int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) override {
    return base_.tryLock(path, out);
  }
  int probeLock(std::string_view path) override { return base_.probeLock(path); }
  int probeShareLock(std::string_view path) override { return base_.probeShareLock(path); }
  int writeAccess(std::string_view path) override { return base_.writeAccess(path); }
  int makeDir(std::string_view path) override { return base_.makeDir(path); }
  int fullPath(std::string_view path, std::string* out) override { return base_.fullPath(path, out); }
  int stat(std::string_view path, FileInfo* out) override { return base_.stat(path, out); }
  int followLinks(std::string_view path, std::string* out) override { return base_.followLinks(path, out); }
  int copyMode(std::string_view from, std::string_view to) override { return base_.copyMode(from, to); }
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override {
    return base_.findFiles(pattern, attrMask, out);
  }
  int findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override {
    return base_.findNames(pattern, attrMask, out);
  }

 protected:
  FileSystem& base() { return base_; }

 private:
  // Not owned: the wrapped file system must outlive this object.
  FileSystem& base_;
};

}  // namespace platform::testing
