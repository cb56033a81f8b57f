// A FileSystem that stands for a process killed before its Nth
// state-changing call (tests only): it forwards to another, counts the calls
// that would change what is on disk (an open that creates or empties a
// file, a write, a truncate, a remove, a rename, a made directory, a lock
// file made), and from the Nth on lets none of them through, so that the
// disk stays as the kill left it. Reads, seeks and looks go on: what the
// dead process would have done with them changes nothing.
//
//   KillPointFileSystem fs(posix);
//   fs.killBefore(3);          // the third state-changing call and all after
//   ... run the work ...
//   fs.struck();               // whether the work got that far
#pragma once

#include <cerrno>
#include <memory>

#include "platform/testing/forwarding_file_system.h"

namespace platform::testing {

class KillPointFileSystem final : public ForwardingFileSystem {
 public:
  explicit KillPointFileSystem(FileSystem& base) : ForwardingFileSystem(base) {}

  // From the nth state-changing call on (1 = the next one), every one fails
  // with EIO and changes nothing; 0 lets every call through again.
  void killBefore(int nth) {
    countdown_ = nth;
    dead_ = false;
  }
  bool struck() const { return dead_; }
  // Whether the next state-changing call may go through; counts it.
  bool mayChange() {
    if (dead_) return false;
    if (countdown_ > 0 && --countdown_ == 0) dead_ = true;
    return !dead_;
  }

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override {
    const bool changes = options.mode == OpenMode::kCreate || options.mode == OpenMode::kCreateNew;
    if (changes && !mayChange()) return EIO;
    std::unique_ptr<File> file;
    if (int err = ForwardingFileSystem::open(path, options, &file)) return err;
    *out = std::make_unique<KilledFile>(std::move(file), *this);
    return 0;
  }
  int remove(std::string_view path) override { return mayChange() ? ForwardingFileSystem::remove(path) : EIO; }
  int rename(std::string_view from, std::string_view to) override {
    return mayChange() ? ForwardingFileSystem::rename(from, to) : EIO;
  }
  int renameNoReplace(std::string_view from, std::string_view to) override {
    return mayChange() ? ForwardingFileSystem::renameNoReplace(from, to) : EIO;
  }
  int tryLock(std::string_view path, std::unique_ptr<FileLock>* out) override {
    return mayChange() ? ForwardingFileSystem::tryLock(path, out) : EIO;
  }
  int makeDir(std::string_view path) override {
    return mayChange() ? ForwardingFileSystem::makeDir(path) : EIO;
  }

 private:
  class KilledFile final : public File {
   public:
    KilledFile(std::unique_ptr<File> base, KillPointFileSystem& fs) : base_(std::move(base)), fs_(fs) {}
    int read(void* buf, std::size_t n, std::size_t* got) override { return base_->read(buf, n, got); }
    int write(const void* buf, std::size_t n, std::size_t* put) override {
      *put = 0;
      return fs_.mayChange() ? base_->write(buf, n, put) : EIO;
    }
    int seek(int64_t pos) override { return base_->seek(pos); }
    int seekEnd() override { return base_->seekEnd(); }
    int tell(int64_t* pos) override { return base_->tell(pos); }
    int size(int64_t* size) override { return base_->size(size); }
    int truncate() override { return fs_.mayChange() ? base_->truncate() : EIO; }
    int sync() override { return base_->sync(); }
    int close() override { return base_->close(); }
    int modifiedAtOpen(LocalTime* out) override { return base_->modifiedAtOpen(out); }

   private:
    std::unique_ptr<File> base_;
    KillPointFileSystem& fs_;
  };

  int countdown_ = 0;
  bool dead_ = false;
};

}  // namespace platform::testing
