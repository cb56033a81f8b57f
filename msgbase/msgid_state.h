// The machine's record of the last MSGID serial handed out: one small file
// shared by every run on the machine, whichever directory it works in, so
// that runs side by side and runs back to back never repeat a serial (a
// tosser drops a message whose MSGID it has seen as a dupe).
//
// The file holds the serial as eight lower-case hexadecimal digits and a
// line end. Each serial is taken under an exclusive lock of the file
// (FileSystem::tryLock, flock() on the machine): the file is read, the new
// serial is max(the clock's serial, the last one + 1), and it is written
// back before it is answered, so a run killed at any point has recorded
// every serial it may have used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace msgbase {

class MsgidState {
 public:
  enum class Access {
    kRecord,    // serials are taken and recorded
    kReadOnly,  // the file is read, never locked, made or written (a check run)
  };
  // How long a lock that another run holds is waited for (it is held for
  // one read and one write), and the pause between two tries.
  static constexpr int kLockWaitMs = 5000;
  static constexpr int kLockRetryMs = 1;

  // fs and clock outlive the object; path is the file (the MSGIDSTATE key).
  MsgidState(platform::FileSystem& fs, platform::Clock& clock, std::string path,
             Access access = Access::kRecord);

  // The serial for a new MSGID: floor (the clock's serial, never 0) or,
  // when the machine has handed out floor or more already, the last one + 1
  // (0 is passed over). With kRecord the file holds it when true is
  // answered. False when the file cannot be used: *serial is left alone and
  // error() says why; every later call answers false at once, so a run
  // meets the failure once.
  bool next(uint32_t floor, uint32_t* serial);

  // Whether every serial next() answered is on the machine's record: kRecord
  // and no failure so far. A run that hands out a serial otherwise has to
  // wait until the clock has passed it.
  bool recordsAll() const { return access_ == Access::kRecord && error_ == 0; }
  // The error number of the failure that ended the use of the file; 0
  // while it serves.
  int error() const { return error_; }
  // The file held something that is no serial and was taken as empty: it
  // is written anew from the clock (with kRecord).
  bool foundGarbled() const { return garbled_; }
  const std::string& path() const { return path_; }

  // The text of a serial, eight hexadecimal digits, and back (false for any
  // other text).
  static std::string serialText(uint32_t serial);
  static bool parseSerial(std::string_view text, uint32_t* serial);

 private:
  // The last serial the file holds into *last (0: none yet); 0 or an error number.
  int readLast(platform::File& file, uint32_t* last);
  int recordNext(uint32_t floor, uint32_t* serial);
  int peekNext(uint32_t floor, uint32_t* serial);

  platform::FileSystem& fs_;
  platform::Clock& clock_;
  std::string path_;
  Access access_;
  int error_ = 0;
  bool garbled_ = false;
};

// max(floor, last + 1), 0 passed over; last 0 is none.
uint32_t serialAfter(uint32_t floor, uint32_t last);

}  // namespace msgbase
