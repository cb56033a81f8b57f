#include "msgbase/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/fatal_error.h"

namespace msgbase {

namespace {

constexpr std::size_t kCopyChunk = 1024;

int16_t errorNumber(int err) { return static_cast<int16_t>(std::clamp(err, 1, INT16_MAX)); }

}  // namespace

// --- ByteStream --------------------------------------------------------------

void ByteStream::copyFrom(ByteStream& src, int32_t count) {
  uint8_t buf[kCopyChunk];
  while (count > 0) {
    std::size_t n = std::min(static_cast<std::size_t>(count), kCopyChunk);
    src.read(buf, n);
    write(buf, n);
    count -= static_cast<int32_t>(n);
  }
}

void ByteStream::clearError() { platform::fatalRuntime217("clearError on a stream that has none"); }

// --- FileStream --------------------------------------------------------------

std::unique_ptr<FileStream> FileStream::open(platform::FileSystem& fs, std::string_view name,
                                             int32_t mode) {
  platform::OpenOptions options;
  switch (mode & 0xFF) {
    case kModeCreate: options.mode = platform::OpenMode::kCreate; break;
    case kModeReadWrite: options.mode = platform::OpenMode::kReadWrite; break;
    case kModeRead: options.mode = platform::OpenMode::kRead; break;
    case kModeWrite: options.mode = platform::OpenMode::kWrite; break;
    default: return nullptr;
  }
  // The platform takes the lock before it empties a file, so creating over a
  // file that another program holds fails instead of destroying it.
  options.denyWrite = (mode & kShareDenyWrite) != 0;
  std::unique_ptr<FileStream> stream(new FileStream(name, mode));
  if (int err = fs.open(name, options, &stream->file_)) stream->fail(kStreamOpenFailed, err);
  return stream;
}

void FileStream::fail(int16_t status, int err) { setStatus(status, err != 0 ? errorNumber(err) : 0); }

bool FileStream::usable() {
  if (failed()) return false;
  if (file_) return true;
  fail(kStreamIoFailed, EBADF);  // cleared after a failed open: there is no file
  return false;
}

void FileStream::read(void* buf, std::size_t n) {
  if (!usable()) {
    std::memset(buf, 0, n);
    return;
  }
  std::size_t got = 0;
  if (int err = file_->read(buf, n, &got)) {
    fail(kStreamIoFailed, err);
    std::memset(buf, 0, n);
  } else if (got < n) {
    fail(kStreamShortRead, 0);
    std::memset(buf, 0, n);
  }
}

void FileStream::write(const void* buf, std::size_t n) {
  if (!usable()) return;
  std::size_t put = 0;
  if (int err = file_->write(buf, n, &put)) {
    fail(kStreamIoFailed, err);
  } else if (put < n) {
    fail(kStreamShortWrite, 0);
  }
}

void FileStream::seek(int32_t pos) {
  if (!usable()) return;
  if (int err = file_->seek(pos < 0 ? 0 : pos)) fail(kStreamIoFailed, err);
}

int32_t FileStream::query(int (platform::File::*op)(int64_t*)) {
  if (!usable()) return -1;
  int64_t v = 0;
  if (int err = (file_.get()->*op)(&v)) {
    fail(kStreamIoFailed, err);
    return -1;
  }
  if (v > INT32_MAX) {
    fail(kStreamIoFailed, EFBIG);
    return -1;
  }
  return static_cast<int32_t>(v);
}

int32_t FileStream::getPos() { return query(&platform::File::tell); }

int32_t FileStream::getSize() { return query(&platform::File::size); }

void FileStream::truncate() {
  if (!usable()) return;
  if (int err = file_->truncate()) fail(kStreamIoFailed, err);
}

// --- TextBuffer --------------------------------------------------------------

TextBuffer::TextBuffer() : ByteStream("", 0) { blocks_.emplace_back(); }

int32_t TextBuffer::capacityFor(int64_t end) {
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
  pos_ += static_cast<int32_t>(done);
  return done;
}

void TextBuffer::read(void* buf, std::size_t n) {
  auto* out = static_cast<uint8_t*>(buf);
  std::size_t done =
      walk(n, [out](const uint8_t* block, std::size_t at, std::size_t part) { std::memcpy(out + at, block, part); });
  if (done < n) std::memset(out + done, 0, n - done);
}

void TextBuffer::write(const void* buf, std::size_t n) {
  if (n == 0 || !reserveFor(n)) return;
  const auto* in = static_cast<const uint8_t*>(buf);
  walk(n, [in](uint8_t* block, std::size_t at, std::size_t part) { std::memcpy(block, in + at, part); });
}

void TextBuffer::copyFrom(ByteStream& src, int32_t count) {
  if (count <= 0 || !reserveFor(static_cast<std::size_t>(count))) return;
  ByteStream::copyFrom(src, count);
}

void TextBuffer::truncate() {
  int32_t target = capacityFor(pos_);
  if (target < 0) return;  // a position no capacity can hold, as for write
  size_ = pos_;
  if (target > capacity_) {
    growTo(target);
  } else if (target < capacity_) {
    shrinkTo(target);
  }
}

// --- DirSearch ---------------------------------------------------------------

bool DirSearch::findFirst(std::string_view mask, uint32_t attributes) {
  entries_.clear();
  next_ = 0;
  error_ = fs_.findFiles(mask, attributes & 0xFFFF, &entries_);
  if (error_ != 0) entries_.clear();
  return take();
}

bool DirSearch::findNext() { return take(); }

bool DirSearch::take() {
  if (next_ >= entries_.size()) return false;
  const platform::DirEntry& e = entries_[next_++];
  name_ = e.name;
  attributes_ = e.attributes;
  time_ = e.dosTime;
  size_ = e.size < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(e.size, UINT32_MAX));
  return true;
}

// --- Providers ---------------------------------------------------------------

namespace {

struct Providers {
  platform::FileSystem* fs = nullptr;
  platform::Clock* clock = nullptr;
};

Providers& providers() {
  static Providers p;
  return p;
}

Providers& installed(const char* what) {
  Providers& p = providers();
  if (p.fs == nullptr) platform::fatalRuntime217(std::string(what) + " used before the stream providers were installed");
  return p;
}

}  // namespace

std::unique_ptr<ByteStream> openFileStream(std::string_view name, int32_t mode) {
  return FileStream::open(*installed("openFileStream").fs, name, mode);
}

std::unique_ptr<TextBuffer> newTextBuffer() {
  installed("newTextBuffer");
  return std::make_unique<TextBuffer>();
}

std::unique_ptr<DirSearch> newDirSearch() {
  return std::make_unique<DirSearch>(*installed("newDirSearch").fs);
}

platform::Clock& libraryClock() { return *installed("the library clock").clock; }

platform::FileSystem& libraryFileSystem() { return *installed("the library file system").fs; }

void installStreamProviders(platform::FileSystem& fs, platform::Clock& clock) {
  providers().fs = &fs;
  providers().clock = &clock;
}

void resetStreamProviders() { providers() = Providers{}; }

bool streamProvidersInstalled() { return providers().fs != nullptr; }

}  // namespace msgbase
