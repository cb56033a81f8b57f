// Byte streams of the message library: one interface over files
// (FileStream) and in-memory text (TextBuffer, text_buffer.h).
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

#include "platform/file_system.h"

namespace msgbase {

// File modes: the low byte selects the access, the second byte carries the
// sharing flags and the kind of file wanted.
enum : int32_t {
  kModeCreate = 1,           // create, or empty an existing file; read and write
  kModeReadWrite = 2,        // existing file, read and write
  kModeRead = 4,             // existing file, read only
  kModeWrite = 8,            // existing file, write only
  kModeCreateNew = 16,       // create a file that is not there (never through a link); read and write
  kShareDenyWrite = 0x2000,  // others may read the file while it is open, not write it
  kRegularOnly = 0x4000,     // only a regular file opens: a device or FIFO fails (EPERM), never waited on
};

// Stream status codes.
enum : int16_t {
  kStreamIoFailed = -1,    // errorInfo holds the platform's error number
  kStreamOpenFailed = -2,  // errorInfo holds the platform's error number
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
  // read and write at pos; the position afterwards is unspecified. By
  // default a seek and a read or write.
  virtual void readAt(int32_t pos, void* buf, std::size_t n) {
    seek(pos);
    read(buf, n);
  }
  virtual void writeAt(int32_t pos, const void* buf, std::size_t n) {
    seek(pos);
    write(buf, n);
  }
  virtual int32_t getPos() = 0;
  virtual int32_t getSize() = 0;
  // The size as the open found it, -1 in error. REQUIRES: nothing written
  // or cut since the open. By default getSize().
  virtual int32_t sizeAtOpen() { return getSize(); }
  // Cuts the stream at its position.
  virtual void truncate() = 0;
  // Forces what was written to the disk (nothing to do for a stream in memory).
  virtual void sync() = 0;
  // A kind without its own stops the program with fatal error 217.
  virtual void clearError();
  // Ends the stream's use of its storage. True when everything written
  // reached it: false when the close itself failed (the status then tells
  // why). Later operations find the stream in error.
  virtual bool close() = 0;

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

// A stream over one platform file, which it owns. Destroying an open stream
// closes the file without a report; call close() to learn the outcome.
class FileStream final : public ByteStream {
 public:
  // Opens name in mode (see kMode*, kShareDenyWrite, kRegularOnly). An
  // access byte other than 1, 2, 4, 8 or 16 gives no object. A failed open
  // gives an object with status -2.
  static std::unique_ptr<FileStream> open(platform::FileSystem& fs, std::string_view name, int32_t mode);

  void read(void* buf, std::size_t n) override;
  void write(const void* buf, std::size_t n) override;
  void seek(int32_t pos) override;
  void readAt(int32_t pos, void* buf, std::size_t n) override;
  void writeAt(int32_t pos, const void* buf, std::size_t n) override;
  int32_t getPos() override;
  int32_t getSize() override;
  int32_t sizeAtOpen() override;
  void truncate() override;
  void sync() override;
  void clearError() override { setStatus(0, 0); }
  // Closes the file; false with status -1 and the platform's error number
  // when the platform reports the close failed. A stream without a file
  // (failed open, closed before) has nothing to lose: true.
  bool close() override;

 private:
  FileStream(std::string_view name, int32_t mode) : ByteStream(name, mode) {}
  void fail(int16_t status, int err);
  // The outcome of a read or write of n bytes that moved done of them.
  void readDone(int err, void* buf, std::size_t n, std::size_t done);
  void writeDone(int err, std::size_t n, std::size_t done);
  // False while in error; a stream without a file enters the error state.
  bool usable();
  // The position or size the platform file reports; -1 in error.
  int32_t query(int (platform::File::*op)(int64_t*));

  std::unique_ptr<platform::File> file_;
};

}  // namespace msgbase
