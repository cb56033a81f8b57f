// A File that hands every call to another one, and a file system that wraps
// every file it opens in such a File (tests and benchmarks only). Wrappers
// derive from ForwardingFile and override just the calls they change (a
// wrapper of read or write wraps readAt or writeAt too: they are forwarded
// as calls of their own).
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/file_system.h"
#include "platform/testing/forwarding_file_system.h"

namespace platform::testing {

class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> base) : base_(std::move(base)) {}

  int read(void* buf, std::size_t n, std::size_t* got) override { return base_->read(buf, n, got); }
  int write(const void* buf, std::size_t n, std::size_t* put) override { return base_->write(buf, n, put); }
  int seek(int64_t pos) override { return base_->seek(pos); }
  int seekEnd() override { return base_->seekEnd(); }
  int tell(int64_t* pos) override { return base_->tell(pos); }
  int size(int64_t* size) override { return base_->size(size); }
  int readAt(int64_t pos, void* buf, std::size_t n, std::size_t* got) override {
    return base_->readAt(pos, buf, n, got);
  }
  int writeAt(int64_t pos, const void* buf, std::size_t n, std::size_t* put) override {
    return base_->writeAt(pos, buf, n, put);
  }
  int sizeAtOpen(int64_t* size) override { return base_->sizeAtOpen(size); }
  int truncate() override { return base_->truncate(); }
  int sync() override { return base_->sync(); }
  int close() override { return base_->close(); }
  int modifiedAtOpen(LocalTime* out) override { return base_->modifiedAtOpen(out); }

 protected:
  File& base() { return *base_; }

 private:
  std::unique_ptr<File> base_;
};

// Opens through the base file system and hands each opened file to wrap,
// whose answer the caller gets.
class WrappingFileSystem : public ForwardingFileSystem {
 public:
  using Wrap = std::function<std::unique_ptr<File>(std::unique_ptr<File>)>;
  WrappingFileSystem(FileSystem& base, Wrap wrap) : ForwardingFileSystem(base), wrap_(std::move(wrap)) {}

  int open(std::string_view path, OpenOptions options, std::unique_ptr<File>* out) override {
    std::unique_ptr<File> inner;
    int err = base().open(path, options, &inner);
    if (err == 0) *out = wrap_(std::move(inner));
    return err;
  }

 private:
  Wrap wrap_;
};

}  // namespace platform::testing
