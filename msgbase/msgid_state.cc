#include "msgbase/msgid_state.h"

#include <cerrno>
#include <memory>
#include <utility>

namespace msgbase {

namespace {

// A record is eight digits and "\n"; a file that gives this many bytes or
// more holds no record.
constexpr std::size_t kReadLimit = 64;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t serialAfter(uint32_t floor, uint32_t last) {
  uint32_t s = (last != 0 && last >= floor) ? last + 1 : floor;
  return s != 0 ? s : 1;
}

std::string MsgidState::serialText(uint32_t serial) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, serial >>= 4) s[static_cast<std::size_t>(i)] = kHex[serial & 0xF];
  return s;
}

bool MsgidState::parseSerial(std::string_view text, uint32_t* serial) {
  if (text.size() != 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *serial = v;
  return true;
}

MsgidState::MsgidState(platform::FileSystem& fs, platform::Clock& clock, std::string path, Access access)
    : fs_(fs), clock_(clock), path_(std::move(path)), access_(access) {}

bool MsgidState::next(uint32_t floor, uint32_t* serial) {
  if (error_ != 0) return false;
  if (path_.empty()) {
    error_ = ENOENT;
    return false;
  }
  uint32_t s = 0;
  const int err = access_ == Access::kRecord ? recordNext(floor, &s) : peekNext(floor, &s);
  if (err != 0) {
    error_ = err;
    return false;
  }
  *serial = s;
  return true;
}

int MsgidState::readLast(platform::File& file, uint32_t* last) {
  char buf[kReadLimit];
  std::size_t got = 0;
  if (int err = file.read(buf, sizeof buf, &got)) return err;
  *last = 0;
  if (got == 0) return 0;  // made just now: nothing handed out yet
  std::string_view text(buf, got);
  if (text.back() == '\n') text.remove_suffix(1);
  if (got == sizeof buf || !parseSerial(text, last)) {
    *last = 0;
    garbled_ = true;
  }
  return 0;
}

int MsgidState::recordNext(uint32_t floor, uint32_t* serial) {
  // The lock is held for one read and one write: a lock that stays taken
  // for seconds belongs to a run that hangs, and the file is given up.
  std::unique_ptr<platform::FileLock> lock;
  int err = 0;
  for (int waited = 0; (err = fs_.tryLock(path_, &lock)) == EWOULDBLOCK && waited < kLockWaitMs;
       waited += kLockRetryMs) {
    clock_.sleepMs(kLockRetryMs);
  }
  if (err != 0) return err;
  std::unique_ptr<platform::File> file;
  if ((err = fs_.open(path_, {.mode = platform::OpenMode::kReadWrite}, &file)) != 0) return err;
  uint32_t last = 0;
  if ((err = readLast(*file, &last)) != 0) return err;
  const uint32_t s = serialAfter(floor, last);
  // Written in place over the old record, then cut behind it (a garbled
  // file may be longer); closed, with its errors, before the serial is used.
  const std::string record = serialText(s) + "\n";
  std::size_t put = 0;
  if ((err = file->seek(0)) != 0 || (err = file->write(record.data(), record.size(), &put)) != 0 ||
      (err = file->truncate()) != 0 || (err = file->close()) != 0) {
    return err;
  }
  *serial = s;
  return 0;
}

int MsgidState::peekNext(uint32_t floor, uint32_t* serial) {
  std::unique_ptr<platform::File> file;
  uint32_t last = 0;
  const int err = fs_.open(path_, {.mode = platform::OpenMode::kRead}, &file);
  if (err == 0) {
    if (int readErr = readLast(*file, &last)) return readErr;
  } else if (err != ENOENT) {  // no file yet: nothing handed out on the machine
    return err;
  }
  *serial = serialAfter(floor, last);
  return 0;
}

}  // namespace msgbase
