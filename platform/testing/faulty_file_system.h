// A FileSystem that forwards to another and fails chosen operations with a
// chosen error number (tests only): the Nth write of any file, every open
// of a path, every rename, and so on.
#pragma once

#include <set>
#include <string>

#include "platform/testing/forwarding_file_system.h"

namespace platform::testing {

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base) : ForwardingFileSystem(base) {}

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
  int remove(std::string_view path) override {
    return removeErr_ ? removeErr_ : ForwardingFileSystem::remove(path);
  }
  int rename(std::string_view from, std::string_view to) override {
    return renameErr_ ? renameErr_ : ForwardingFileSystem::rename(from, to);
  }

  // Called by the files this makes: answers the error for this write, or 0.
  int nextWriteError();
  int syncError() const { return syncErr_; }

 private:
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
