// A FileSystem whose files answer every read with at most a few bytes, as a
// pipe or a network file system may (tests only): readers must read on
// until a block is full or the file ends.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/testing/forwarding_file_system.h"

namespace tic::testing {

class ShortReadFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  ShortReadFileSystem(platform::FileSystem& base, std::size_t most) : ForwardingFileSystem(base), most_(most) {}

  int open(std::string_view path, platform::OpenOptions options,
           std::unique_ptr<platform::File>* out) override {
    std::unique_ptr<platform::File> file;
    if (int err = ForwardingFileSystem::open(path, options, &file)) return err;
    *out = std::make_unique<ShortFile>(std::move(file), most_);
    return 0;
  }

 private:
  class ShortFile final : public platform::File {
   public:
    ShortFile(std::unique_ptr<platform::File> base, std::size_t most) : base_(std::move(base)), most_(most) {}
    int read(void* buf, std::size_t n, std::size_t* got) override {
      return base_->read(buf, std::min(n, most_), got);
    }
    int write(const void* buf, std::size_t n, std::size_t* put) override { return base_->write(buf, n, put); }
    int seek(int64_t pos) override { return base_->seek(pos); }
    int seekEnd() override { return base_->seekEnd(); }
    int tell(int64_t* pos) override { return base_->tell(pos); }
    int size(int64_t* size) override { return base_->size(size); }
    int truncate() override { return base_->truncate(); }
    int sync() override { return base_->sync(); }
    int close() override { return base_->close(); }

   private:
    std::unique_ptr<platform::File> base_;
    std::size_t most_;
  };
  std::size_t most_;
};

}  // namespace tic::testing
