/*
 * Puts a wrapper between the caller and another file system: a call that can be made to fail first
 * asks the shared FaultyFileSystem and, close and torn writes apart, goes on underneath only when
 * the answer is 0. Files and directories opened here keep a reference to that one object, so its
 * counts and faults span them all, and it must outlive them. Calls that change the disk ask
 * changeError() before nextError(), so a call stopped by a kill shows in changes() but not in
 * calls(). Both take the lock themselves and must not be called with it held.
 */
#include "platform/testing/faulty_file_system.h"

#include <algorithm>

namespace platform::testing {

namespace {

// Owns the file underneath and keeps no fault state of its own. Destroying it drops base_ without
// going through close(), so that path touches no counter.
class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> base, FaultyFileSystem& fs) : base_(std::move(base)), fs_(fs) {}
  int read(void* buf, std::size_t n, std::size_t* got) override {
    // An injected error also zeroes the count, so the caller finds no stale number in it; buf
    // stays as it was.
    if (int err = fs_.nextError(FsOp::kRead)) {
      *got = 0;
      return err;
    }
    return base_->read(buf, n, got);
  }
  int write(const void* buf, std::size_t n, std::size_t* put) override {
    return faultyWrite(buf, n, put,
                       [&](const void* b, std::size_t k, std::size_t* p) { return base_->write(b, k, p); });
  }
  // One call each, counted and failed as a read or a write.
  int readAt(int64_t pos, void* buf, std::size_t n, std::size_t* got) override {
    if (int err = fs_.nextError(FsOp::kRead)) {
      *got = 0;
      return err;
    }
    return base_->readAt(pos, buf, n, got);
  }
  int writeAt(int64_t pos, const void* buf, std::size_t n, std::size_t* put) override {
    return faultyWrite(buf, n, put, [&](const void* b, std::size_t k, std::size_t* p) {
      return base_->writeAt(pos, b, k, p);
    });
  }
  int seek(int64_t pos) override {
    if (int err = fs_.nextError(FsOp::kSeek)) return err;
    return base_->seek(pos);
  }
  int seekEnd() override {
    if (int err = fs_.nextError(FsOp::kSeek)) return err;
    return base_->seekEnd();
  }
  int tell(int64_t* pos) override { return base_->tell(pos); }
  int size(int64_t* size) override {
    if (int err = fs_.nextError(FsOp::kSize)) return err;
    return base_->size(size);
  }
  int sizeAtOpen(int64_t* size) override {
    if (int err = fs_.nextError(FsOp::kSize)) return err;
    return base_->sizeAtOpen(size);
  }
  int truncate() override {
    // A killed truncate ends here and takes no step off a countdown armed for kTruncate.
    if (int err = fs_.changeError()) return err;
    if (int err = fs_.nextError(FsOp::kTruncate)) return err;
    return base_->truncate();
  }
  int sync() override {
    // There is no changeError() here: a sync is not a change, so it still goes through after a
    // kill.
    if (int err = fs_.nextError(FsOp::kSync)) return err;
    return base_->sync();
  }
  int close() override {
    int err = fs_.nextError(FsOp::kClose);
    // The base is closed whatever the fault says, or its handle would stay open; the injected
    // error then wins over the base's own.
    int baseErr = base_->close();
    return err != 0 ? err : baseErr;
  }
  int modifiedAtOpen(LocalTime* out) override { return base_->modifiedAtOpen(out); }

 private:
  // A write through put(buf, n, &done): killed, failed (torn when asked) or made.
  template <typename Put>
  int faultyWrite(const void* buf, std::size_t n, std::size_t* put, Put&& doPut) {
    // The kill is asked first, so a killed write puts nothing even when torn writes are set.
    if (int err = fs_.changeError()) {
      *put = 0;
      return err;
    }
    if (int err = fs_.nextError(FsOp::kWrite)) {
      *put = 0;
      // With a tear of 3, a failing write of 5 bytes puts 3 and one of 1 byte puts 1; both still
      // answer the injected error. If the partial write itself fails underneath, the count is
      // reported as 0.
      const std::size_t torn = std::min(n, fs_.tornWriteBytes());
      if (torn != 0 && doPut(buf, torn, put) != 0) *put = 0;
      return err;
    }
    return doPut(buf, n, put);
  }

  std::unique_ptr<File> base_;
  FaultyFileSystem& fs_;
};

}  // namespace

void FaultyFileSystem::failCall(FsOp op, int nth, int err, bool sticky) {
  std::lock_guard lock(m_);
  Fault& f = faults_[index(op)];
  // Either value at 0 disarms the operation, and then both are stored as 0.
  bool armed = nth > 0 && err != 0;
  f.countdown = armed ? nth : 0;
  f.err = armed ? err : 0;
  f.sticky = sticky;
  // Without this a sticky fault that has struck would go on failing calls and the new countdown
  // would never be reached.
  f.failing = false;
}

void FaultyFileSystem::heal() {
  // Walks the enumerators by number, so they must run from 0 without gaps and kFsOpCount must
  // match them. The lock is taken inside failCall and failOpen; holding it here would deadlock.
  for (std::size_t i = 0; i < kFsOpCount; ++i) failCall(static_cast<FsOp>(i), 0, 0);
  failOpen("", 0);
  tearWrites(0);
  killAt(0);
}

void FaultyFileSystem::failOpen(const std::string& suffix, int err) {
  std::lock_guard lock(m_);
  openFail_ = suffix;
  openErr_ = err;
}

int FaultyFileSystem::calls(FsOp op) const {
  std::lock_guard lock(m_);
  return faults_[index(op)].calls;
}

void FaultyFileSystem::resetCounts() {
  std::lock_guard lock(m_);
  // Only the tallies go back to 0. Armed countdowns, the kill's included, keep their place.
  for (Fault& f : faults_) f.calls = 0;
  changes_ = 0;
}

int FaultyFileSystem::changeError() {
  std::lock_guard lock(m_);
  ++changes_;
  // After killAt(3) the countdown goes 3, 2, 1, 0, so the third change is the first one refused;
  // killed_ then refuses the rest until killAt is called again.
  if (killCountdown_ > 0 && --killCountdown_ == 0) killed_ = true;
  return killed_ ? EIO : 0;
}

namespace {

// True for the modes that may create or empty a file. Opening an existing file for writing is not
// a change by itself; the writes that follow are.
bool changesDisk(OpenOptions options) {
  return options.mode == OpenMode::kCreate || options.mode == OpenMode::kCreateNew;
}

}  // namespace

int FaultyFileSystem::nextError(FsOp op) {
  std::lock_guard lock(m_);
  Fault& f = faults_[index(op)];
  ++f.calls;
  if (f.failing) return f.err;
  // Armed with 2, the first call takes the countdown to 1 and passes, the second takes it to 0 and
  // fails. A one-time fault then rests at 0, while a sticky one answers through failing.
  if (f.countdown > 0 && --f.countdown == 0) {
    f.failing = f.sticky;
    return f.err;
  }
  return 0;
}

int FaultyFileSystem::openFault(std::string_view path) {
  // Runs before the lock below because nextError() takes the same non-recursive mutex. An open
  // refused for its path has therefore been counted too.
  if (int err = nextError(FsOp::kOpen)) return err;
  std::lock_guard lock(m_);
  if (openErr_ != 0 && path.size() >= openFail_.size() &&
      path.substr(path.size() - openFail_.size()) == openFail_)
    return openErr_;
  return 0;
}

int FaultyFileSystem::open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) {
  // Counts as a change even if a fault or the base then refuses the open. On each error path the
  // caller's pointer is left alone.
  if (changesDisk(options))
    if (int err = changeError()) return err;
  if (int err = openFault(path)) return err;
  std::unique_ptr<File> file;
  int err = ForwardingFileSystem::open(path, options, &file);
  if (err != 0) return err;
  *out = std::make_unique<FaultyFile>(std::move(file), *this);
  return 0;
}

namespace {

// The underlying file system's directory, its opens counted and failed as
// FaultyFileSystem::open counts and fails those of prefix + name.
class FaultyDirectory final : public Directory {
 public:
  FaultyDirectory(std::unique_ptr<Directory> base, FaultyFileSystem& fs, std::string prefix)
      : base_(std::move(base)), fs_(fs), prefix_(std::move(prefix)) {}
  int open(std::string_view name, OpenOptions options, std::unique_ptr<File>* out) override {
    if (changesDisk(options))
      if (int err = fs_.changeError()) return err;
    // The prefix makes a path fault see the whole path, not just the name within the directory.
    if (int err = fs_.openFault(prefix_ + std::string(name))) return err;
    std::unique_ptr<File> file;
    int err = base_->open(name, options, &file);
    if (err != 0) return err;
    *out = std::make_unique<FaultyFile>(std::move(file), fs_);
    return 0;
  }

 private:
  std::unique_ptr<Directory> base_;
  FaultyFileSystem& fs_;
  std::string prefix_;
};

}  // namespace

int FaultyFileSystem::openDir(std::string_view path, std::unique_ptr<Directory>* out) {
  std::unique_ptr<Directory> dir;
  // Goes straight to the base, so opening a directory uses up no kOpen countdown.
  if (int err = base().openDir(path, &dir)) return err;
  *out = std::make_unique<FaultyDirectory>(std::move(dir), *this, directoryPrefix(path));
  return 0;
}

int FaultyFileSystem::remove(std::string_view path) {
  if (int err = changeError()) return err;
  if (int err = nextError(FsOp::kRemove)) return err;
  return ForwardingFileSystem::remove(path);
}

int FaultyFileSystem::rename(std::string_view from, std::string_view to) {
  if (int err = changeError()) return err;
  if (int err = nextError(FsOp::kRename)) return err;
  return ForwardingFileSystem::rename(from, to);
}

int FaultyFileSystem::renameNoReplace(std::string_view from, std::string_view to) {
  if (int err = changeError()) return err;
  if (int err = nextError(FsOp::kRename)) return err;
  return ForwardingFileSystem::renameNoReplace(from, to);
}

int FaultyFileSystem::syncDir(std::string_view path) {
  if (int err = nextError(FsOp::kSync)) return err;
  return ForwardingFileSystem::syncDir(path);
}

int FaultyFileSystem::tryLock(std::string_view path, std::unique_ptr<FileLock>* out) {
  if (int err = nextError(FsOp::kLock)) return err;
  return ForwardingFileSystem::tryLock(path, out);
}

int FaultyFileSystem::makeDir(std::string_view path) {
  if (int err = changeError()) return err;
  if (int err = nextError(FsOp::kMakeDir)) return err;
  return ForwardingFileSystem::makeDir(path);
}

int FaultyFileSystem::findFiles(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
  if (int err = nextError(FsOp::kFindFiles)) {
    // Empties the list so that entries from an earlier search cannot pass for results of this one.
    out->clear();
    return err;
  }
  return ForwardingFileSystem::findFiles(pattern, attrMask, out);
}

int FaultyFileSystem::stat(std::string_view path, FileInfo* out) {
  if (int err = nextError(FsOp::kStat)) {
    *out = FileInfo{};
    return err;
  }
  return ForwardingFileSystem::stat(path, out);
}

int FaultyFileSystem::findNames(std::string_view pattern, uint32_t attrMask, std::vector<DirEntry>* out) {
  if (int err = nextError(FsOp::kFindFiles)) {
    out->clear();
    return err;
  }
  return ForwardingFileSystem::findNames(pattern, attrMask, out);
}

}  // namespace platform::testing
