// A FileSystem whose files answer every read with at most a few bytes, as a
// pipe or a network file system may (tests only): readers must read on
// until a block is full or the file ends.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/testing/forwarding_file.h"

namespace tic::testing {

class ShortReadFileSystem final : public platform::testing::WrappingFileSystem {
 public:
  ShortReadFileSystem(platform::FileSystem& base, std::size_t most)
      : WrappingFileSystem(base, [most](std::unique_ptr<platform::File> file) {
          return std::make_unique<ShortFile>(std::move(file), most);
        }) {}

 private:
  class ShortFile final : public platform::testing::ForwardingFile {
   public:
    ShortFile(std::unique_ptr<platform::File> base, std::size_t most)
        : ForwardingFile(std::move(base)), most_(most) {}
    int read(void* buf, std::size_t n, std::size_t* got) override {
      return base().read(buf, std::min(n, most_), got);
    }

   private:
    std::size_t most_;
  };
};

}  // namespace tic::testing
