/*
 * Passes stream calls to one platform file and turns its results into the sticky status that
 * ByteStream keeps. Reads, writes, seeks and queries first ask usable(), then call the file, then
 * hand a failure to fail(), directly or through readDone() and writeDone(). A stream in error
 * therefore leaves its file alone until clearError(). Failed reads hand back zeros and failed
 * queries give -1, so a caller can run several operations and check once at the end.
 */
#include "msgbase/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/fatal_error.h"

namespace msgbase {

namespace {

constexpr std::size_t kCopyChunk = 1024;

// Keeps the number within what errorInfo can hold and above 0, so that a failure stays visible:
// 40000 becomes 32767 and -5 becomes 1.
int16_t errorNumber(int err) { return static_cast<int16_t>(std::clamp(err, 1, INT16_MAX)); }

}  // namespace

// --- ByteStream --------------------------------------------------------------

void ByteStream::copyFrom(ByteStream& src, int32_t count) {
  uint8_t buf[kCopyChunk];
  while (count > 0) {
    // A count of 3000 goes as 1024, 1024 and 952 bytes; a count of zero or less copies nothing.
    std::size_t n = std::min(static_cast<std::size_t>(count), kCopyChunk);
    src.read(buf, n);
    write(buf, n);
    count -= static_cast<int32_t>(n);
  }
}

void ByteStream::clearError() { platform::fatalRuntimeError("clearError on a stream that has none"); }

// --- FileStream --------------------------------------------------------------

std::unique_ptr<FileStream> FileStream::open(platform::FileSystem& fs, std::string_view name, int32_t mode) {
  platform::OpenOptions options;
  switch (mode & 0xFF) {
    case kModeCreate: options.mode = platform::OpenMode::kCreate; break;
    case kModeReadWrite: options.mode = platform::OpenMode::kReadWrite; break;
    case kModeRead: options.mode = platform::OpenMode::kRead; break;
    case kModeWrite: options.mode = platform::OpenMode::kWrite; break;
    case kModeCreateNew: options.mode = platform::OpenMode::kCreateNew; break;
    default: return nullptr;
  }
  // The platform takes the lock before it empties a file, so creating over a
  // file that another program holds fails instead of destroying it.
  options.denyWrite = (mode & kShareDenyWrite) != 0;
  options.regularOnly = (mode & kRegularOnly) != 0;
  std::unique_ptr<FileStream> stream(new FileStream(name, mode));
  // A failed open still returns the object, with file_ null, so that the caller can read the
  // reason from it.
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

void FileStream::readDone(int err, void* buf, std::size_t n, std::size_t done) {
  if (err != 0) {
    fail(kStreamIoFailed, err);
  } else if (done < n) {
    fail(kStreamShortRead, 0);
  } else {
    return;
  }
  // The whole buffer is cleared, even the part that did arrive: 3 bytes of 5 wanted give five
  // zeros, so a half-read value is not mistaken for a real one.
  std::memset(buf, 0, n);
}

void FileStream::writeDone(int err, std::size_t n, std::size_t done) {
  if (err != 0) {
    fail(kStreamIoFailed, err);
  } else if (done < n) {
    fail(kStreamShortWrite, 0);
  }
}

void FileStream::read(void* buf, std::size_t n) {
  if (!usable()) {
    std::memset(buf, 0, n);
    return;
  }
  std::size_t got = 0;
  const int err = file_->read(buf, n, &got);
  readDone(err, buf, n, got);
}

void FileStream::write(const void* buf, std::size_t n) {
  if (!usable()) return;
  std::size_t put = 0;
  const int err = file_->write(buf, n, &put);
  writeDone(err, n, put);
}

void FileStream::readAt(int32_t pos, void* buf, std::size_t n) {
  if (!usable()) {
    std::memset(buf, 0, n);
    return;
  }
  std::size_t got = 0;
  const int err = file_->readAt(pos < 0 ? 0 : pos, buf, n, &got);
  readDone(err, buf, n, got);
}

void FileStream::writeAt(int32_t pos, const void* buf, std::size_t n) {
  if (!usable()) return;
  std::size_t put = 0;
  const int err = file_->writeAt(pos < 0 ? 0 : pos, buf, n, &put);
  writeDone(err, n, put);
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
  // Positions are signed 32-bit: a file of 3000000000 bytes gives EFBIG and -1 rather than a
  // wrapped number.
  if (v > INT32_MAX) {
    fail(kStreamIoFailed, EFBIG);
    return -1;
  }
  return static_cast<int32_t>(v);
}

int32_t FileStream::getPos() { return query(&platform::File::tell); }

int32_t FileStream::getSize() { return query(&platform::File::size); }

int32_t FileStream::sizeAtOpen() { return query(&platform::File::sizeAtOpen); }

void FileStream::truncate() {
  if (!usable()) return;
  if (int err = file_->truncate()) fail(kStreamIoFailed, err);
}

void FileStream::sync() {
  if (!usable()) return;
  if (int err = file_->sync()) fail(kStreamIoFailed, err);
}

// Does not ask usable(): a stream in error must still let go of its file. file_ is reset before
// the result is judged, so a second close finds no file and gives true.
bool FileStream::close() {
  if (!file_) return true;
  int err = file_->close();
  file_.reset();
  if (err == 0) return true;
  fail(kStreamIoFailed, err);
  return false;
}

}  // namespace msgbase
