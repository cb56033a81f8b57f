// What the message library works with: the file system its bases live on,
// the clock of message dates and lock waits, and the run's MSGID serials.
// The program builds one Env and passes it to openAreaById; every area keeps
// it for its life, and everything the library reaches of the machine goes
// through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgbase/byte_stream.h"
#include "msgbase/msg_util.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"

namespace msgbase {

// REQUIRES: fs, clock and serials outlive every area and stream made over
// the Env.
struct Env {
  platform::FileSystem& fs;
  platform::Clock& clock;
  MsgidSerials& serials;

  // A file stream over fs; always an object for the access values 1, 2, 4
  // and 8 (test its status), none for any other.
  std::unique_ptr<ByteStream> openFileStream(std::string_view name, int32_t mode) const {
    return FileStream::open(fs, name, mode);
  }
  std::unique_ptr<platform::DirSearch> newDirSearch() const {
    return std::make_unique<platform::DirSearch>(fs);
  }
  // The serial for a new MSGID, at the clock's time.
  Str255 newMsgidSerial() const { return serials.next(clock); }
};

}  // namespace msgbase
