/*
 * Keeps a byte stream in a chain of memory blocks. Writes reserve capacity first and then copy
 * through walk, which asks locate for the starting block; reads take the same path without
 * reserving. The capacity stays the sum of the block sizes, and the chain keeps at least one
 * block, possibly empty, because growTo and shrinkTo work on the last one.
 */
#include "msgbase/text_buffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace msgbase {

// --- TextBuffer --------------------------------------------------------------

TextBuffer::TextBuffer() : ByteStream("", 0) { blocks_.emplace_back(); }

int32_t TextBuffer::capacityFor(int64_t end) {
  // End 8191 gives 8192, but end 8192 already gives 16384; from 2147475456 on the next multiple
  // does not fit an int32_t.
  int64_t target = (end / kBlockSize + 1) * kBlockSize;
  return target > INT32_MAX ? -1 : static_cast<int32_t>(target);
}

bool TextBuffer::reserveFor(std::size_t n) {
  int64_t end = static_cast<int64_t>(pos_) + static_cast<int64_t>(n);
  int32_t target = capacityFor(end);
  if (target < 0) return false;
  if (target > capacity_) growTo(target);
  if (end > size_) size_ = static_cast<int32_t>(end);
  return true;
}

void TextBuffer::growTo(int32_t target) {
  // A read on the empty buffer leaves the cache at block 1 with start 0; growth to two blocks
  // would make that entry look valid, so it is dropped.
  cacheBlock_ = 0;
  cacheStart_ = 0;
  while (capacity_ < target) {
    auto need = static_cast<std::size_t>(std::min(target - capacity_, kBlockSize));
    std::vector<uint8_t>& last = blocks_.back();
    if (last.size() < need) {
      capacity_ += static_cast<int32_t>(need - last.size());
      last.resize(need);
    } else {
      blocks_.emplace_back(need);
      capacity_ += static_cast<int32_t>(need);
    }
  }
}

void TextBuffer::shrinkTo(int32_t target) {
  cacheBlock_ = 0;
  cacheStart_ = 0;
  while (capacity_ > target) {
    auto excess = static_cast<std::size_t>(capacity_ - target);
    std::vector<uint8_t>& last = blocks_.back();
    // A block equal to the excess is emptied, not removed: going from 24576 to 8192 pops the third
    // block and leaves the second without bytes, for growTo to refill.
    if (excess > last.size() && blocks_.size() > 1) {
      capacity_ -= static_cast<int32_t>(last.size());
      blocks_.pop_back();
    } else {
      std::size_t cut = std::min(excess, last.size());
      last.resize(last.size() - cut);
      last.shrink_to_fit();
      capacity_ -= static_cast<int32_t>(cut);
      if (cut < excess) break;  // nothing left to free
    }
  }
  capacity_ = target;
}

void TextBuffer::locate(int32_t pos, std::size_t* block, std::size_t* offset) {
  // Walks on from the block of the last access when the position lies at or
  // after it, so that reading a body from start to end is not quadratic.
  if (pos < cacheStart_ || cacheBlock_ >= blocks_.size()) {
    cacheBlock_ = 0;
    cacheStart_ = 0;
  }
  auto skip = static_cast<std::size_t>(pos - cacheStart_);
  std::size_t i = cacheBlock_;
  while (i < blocks_.size() && skip >= blocks_[i].size()) {
    skip -= blocks_[i].size();
    cacheStart_ += static_cast<int32_t>(blocks_[i].size());
    ++i;
  }
  cacheBlock_ = i;
  *block = i;
  *offset = skip;
}

template <typename Fn>
std::size_t TextBuffer::walk(std::size_t n, Fn fn) {
  std::size_t done = 0;
  std::size_t i = 0;
  std::size_t skip = 0;
  locate(pos_, &i, &skip);
  for (; i < blocks_.size() && done < n; ++i, skip = 0) {
    std::size_t part = std::min(blocks_[i].size() - skip, n - done);
    if (part == 0) continue;  // an emptied last block
    fn(blocks_[i].data() + skip, done, part);
    done += part;
  }
  // Only covered bytes move the position, so a read running past the capacity stops there although
  // its buffer is zero-filled.
  pos_ += static_cast<int32_t>(done);
  return done;
}

void TextBuffer::read(void* buf, std::size_t n) {
  auto* out = static_cast<uint8_t*>(buf);
  std::size_t done = walk(
      n, [out](const uint8_t* block, std::size_t at, std::size_t part) { std::memcpy(out + at, block, part); });
  if (done < n) std::memset(out + done, 0, n - done);
}

void TextBuffer::write(const void* buf, std::size_t n) {
  if (n == 0 || !reserveFor(n)) return;
  const auto* in = static_cast<const uint8_t*>(buf);
  walk(n, [in](uint8_t* block, std::size_t at, std::size_t part) { std::memcpy(block, in + at, part); });
}

void TextBuffer::copyFrom(ByteStream& src, int32_t count) {
  // Reserving raises the size to position + count before the base class copies anything.
  if (count <= 0 || !reserveFor(static_cast<std::size_t>(count))) return;
  ByteStream::copyFrom(src, count);
}

void TextBuffer::truncate() {
  int32_t target = capacityFor(pos_);
  if (target < 0) return;  // a position no capacity can hold, as for write
  // A position past the old size extends the stream.
  size_ = pos_;
  if (target > capacity_) {
    growTo(target);
  } else if (target < capacity_) {
    shrinkTo(target);
  }
}

}  // namespace msgbase
