// The in-memory stream of the message library: message bodies are composed
// and read in a TextBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/byte_stream.h"

namespace msgbase {

// A stream held in memory: a chain of blocks of at most 8192 bytes, reserved
// in 8192-byte steps, so a growing body is never one large block and is not
// copied as a whole when it grows. It never enters an error state.
class TextBuffer final : public ByteStream {
 public:
  static constexpr int32_t kBlockSize = 8192;

  TextBuffer();

  void copyFrom(ByteStream& src, int32_t count) override;
  // Copies n bytes from the position on; bytes past the capacity read as 0.
  void read(void* buf, std::size_t n) override;
  void write(const void* buf, std::size_t n) override;
  // A negative position is taken as 0.
  void seek(int32_t pos) override { pos_ = pos < 0 ? 0 : pos; }
  int32_t getPos() override { return pos_; }
  int32_t getSize() override { return size_; }
  // Memory holds everything written: nothing can be lost.
  bool close() override { return true; }
  void sync() override {}
  // size = position; the capacity follows the rule for that position (it
  // may shrink). Like write, nothing at a position no capacity can hold.
  void truncate() override;

  int32_t capacity() const { return capacity_; }
  std::size_t blockCount() const { return blocks_.size(); }
  std::size_t blockSize(std::size_t i) const { return blocks_[i].size(); }

 private:
  // The capacity for a needed end position: the smallest multiple of 8192
  // above it.
  static int32_t capacityFor(int64_t end);
  // Makes room for position + n; false when that end is not representable.
  bool reserveFor(std::size_t n);
  void growTo(int32_t target);
  void shrinkTo(int32_t target);
  // The block holding pos and the offset within it (block == count at the
  // end of the capacity).
  void locate(int32_t pos, std::size_t* block, std::size_t* offset);
  // Calls fn(block bytes, offset in the caller's data, count) for the parts
  // of n bytes from the position on, within the capacity; advances the
  // position and gives the bytes covered.
  template <typename Fn>
  std::size_t walk(std::size_t n, Fn fn);

  std::vector<std::vector<uint8_t>> blocks_;
  int32_t pos_ = 0;
  int32_t capacity_ = 0;
  int32_t size_ = 0;
  // Where the last access was: a block and the position it starts at.
  std::size_t cacheBlock_ = 0;
  int32_t cacheStart_ = 0;
};

}  // namespace msgbase
