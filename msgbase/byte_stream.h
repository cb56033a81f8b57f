// Byte streams of the message library: one interface over files (FileStream)
// and growing in-memory text (TextBuffer), the directory search, and the
// providers through which the library obtains all three.
//
// Errors are sticky (status/errorInfo): after a failed operation a file
// stream does nothing until clearError(); callers check once, after a run of
// operations. Counts and positions are those of the stored formats: signed
// 32-bit positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/str_n.h"

namespace msgbase {

// File modes: the low byte selects the access, the second byte carries the
// sharing flags.
enum : int32_t {
  kModeCreate = 1,     // create, or empty an existing file; read and write
  kModeReadWrite = 2,  // existing file, read and write
  kModeRead = 4,       // existing file, read only
  kModeWrite = 8,      // existing file, write only
  kShareDenyWrite = 0x2000,  // others may read the file while it is open, not write it
};

// Stream status codes.
enum : int16_t {
  kStreamIoFailed = -1,     // errorInfo holds the platform's error number
  kStreamOpenFailed = -2,   // errorInfo holds the platform's error number
  kStreamShortRead = -3,
  kStreamShortWrite = -4,
};

class ByteStream {
 public:
  ByteStream(std::string_view name, int32_t mode) : mode_(mode), name_(name) {}
  virtual ~ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Reads count bytes from src at its position and writes them here, in
  // chunks of 1024 bytes. Neither stream's status is examined.
  virtual void copyFrom(ByteStream& src, int32_t count);
  virtual void read(void* buf, std::size_t n) = 0;
  virtual void write(const void* buf, std::size_t n) = 0;
  virtual void seek(int32_t pos) = 0;
  virtual int32_t getPos() = 0;
  virtual int32_t getSize() = 0;
  virtual void flush() = 0;
  // Cuts the stream at its position.
  virtual void truncate() = 0;
  // A kind without its own stops the program with fatal error 217.
  virtual void clearError();

  int16_t status() const { return status_; }
  int16_t errorInfo() const { return errorInfo_; }
  // True while status or errorInfo is set.
  bool failed() const { return status_ != 0 || errorInfo_ != 0; }
  int32_t mode() const { return mode_; }
  const std::string& name() const { return name_; }

 protected:
  void setStatus(int16_t status, int16_t info) {
    status_ = status;
    errorInfo_ = info;
  }

 private:
  int16_t status_ = 0;
  int16_t errorInfo_ = 0;
  int32_t mode_;
  std::string name_;
};

// A stream over one platform file, which it owns and closes when destroyed.
class FileStream final : public ByteStream {
 public:
  // Opens name in mode (see kMode*). An access byte other than 1, 2, 4 or 8
  // gives no object. A failed open gives an object with status -2.
  static std::unique_ptr<FileStream> open(platform::FileSystem& fs, std::string_view name,
                                          int32_t mode);

  void read(void* buf, std::size_t n) override;
  void write(const void* buf, std::size_t n) override;
  void seek(int32_t pos) override;
  int32_t getPos() override;
  int32_t getSize() override;
  void flush() override {}
  void truncate() override;
  void clearError() override { setStatus(0, 0); }

 private:
  FileStream(std::string_view name, int32_t mode) : ByteStream(name, mode) {}
  void fail(int16_t status, int err);
  // False while in error; a stream without a file enters the error state.
  bool usable();
  // The position or size the platform file reports; -1 in error.
  int32_t query(int (platform::File::*op)(int64_t*));

  std::unique_ptr<platform::File> file_;
};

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
  void flush() override {}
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

// One wildcard search over a directory. After each call the fields describe
// the entry found; the result is true exactly when there was one.
class DirSearch {
 public:
  explicit DirSearch(platform::FileSystem& fs) : fs_(fs) {}

  // mask: a directory part and a DOS wildcard; the low 16 bits of attributes
  // select entry kinds (see platform::kAttr*). A failing search is false.
  bool findFirst(std::string_view mask, uint32_t attributes);
  bool findNext();
  void findClose() {}

  // The platform's error number of the last findFirst; 0 when the search
  // ran (with or without a match).
  int error() const { return error_; }
  const platform::Str255& name() const { return name_; }  // without directory
  uint32_t attributes() const { return attributes_; }
  uint32_t time() const { return time_; }  // DOS file time
  uint32_t size() const { return size_; }

 private:
  bool take();

  platform::FileSystem& fs_;
  std::vector<platform::DirEntry> entries_;
  std::size_t next_ = 0;
  int error_ = 0;
  platform::Str255 name_;
  uint32_t attributes_ = 0;
  uint32_t time_ = 0;
  uint32_t size_ = 0;
};

// --- Providers: the library's one global hook. -----------------------------
// Until installStreamProviders runs, every provider stops the program with
// fatal error 217.

// Opens a file stream; always an object for the access values 1, 2, 4 and 8
// (test its status), none for any other.
std::unique_ptr<ByteStream> openFileStream(std::string_view name, int32_t mode);
std::unique_ptr<TextBuffer> newTextBuffer();
std::unique_ptr<DirSearch> newDirSearch();
// The clock the library reads for message dates and MSGID serials.
platform::Clock& libraryClock();
// The file system the library works on (for operations that are no stream:
// remove, make a directory, expand a path, stat).
platform::FileSystem& libraryFileSystem();

// Makes the providers work over fs and clock; both must outlive every area
// and stream. Called once before the first area is opened.
void installStreamProviders(platform::FileSystem& fs, platform::Clock& clock);
// Back to the uninstalled state (for test fixtures).
void resetStreamProviders();
bool streamProvidersInstalled();

}  // namespace msgbase
