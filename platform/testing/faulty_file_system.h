// A FileSystem that forwards to another and fails chosen operations with a
// chosen error number (tests only): the Nth write of any file, every open
// of a path, every rename, and so on.
#pragma once

#include <set>
#include <string>

#include "platform/file_system.h"

namespace platform::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base) : base_(base) {}

  // The nth write from now on (1 = the next one) fails with err; with
  // sticky every write after it fails too.
  void failWrite(int nth, int err, bool sticky = false) {
    writeCountdown_ = nth;
    writeErr_ = err;
    writeSticky_ = sticky;
  }
  // Opens of paths whose text ends with suffix fail with err.
  void failOpen(const std::string& suffix, int err) { openFail_ = suffix; openErr_ = err; }
  void failRename(int err) { renameErr_ = err; }
  void failRemove(int err) { removeErr_ = err; }
  void failSync(int err) { syncErr_ = err; }

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override;
  int remove(std::string_view path) override { return removeErr_ ? removeErr_ : base_.remove(path); }
  int rename(std::string_view from, std::string_view to) override {
    return renameErr_ ? renameErr_ : base_.rename(from, to);
  }
  int makeDir(std::string_view path) override { return base_.makeDir(path); }
  int fullPath(std::string_view path, std::string* out) override { return base_.fullPath(path, out); }
  int stat(std::string_view path, FileInfo* out) override { return base_.stat(path, out); }
  int findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) override {
    return base_.findFiles(pattern, attrMask, out);
  }

  // Called by the files this makes: answers the error for this write, or 0.
  int nextWriteError();
  int syncError() const { return syncErr_; }

 private:
  FileSystem& base_;
  int writeCountdown_ = 0;
  int writeErr_ = 0;
  bool writeSticky_ = false;
  bool writeFailing_ = false;
  std::string openFail_;
  int openErr_ = 0;
  int renameErr_ = 0;
  int removeErr_ = 0;
  int syncErr_ = 0;
};

}  // namespace platform::testing
