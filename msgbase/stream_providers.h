// The providers through which the message library obtains its file streams,
// text buffers, directory searches, clock and file system: one hook that the
// program fills once before it opens its first area. The hook also keeps
// the library's only state across calls: the last MSGID serial handed out,
// and the machine's record of serials the program gives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgbase/byte_stream.h"
#include "msgbase/msgid_state.h"
#include "msgbase/text_buffer.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/file_system.h"

namespace msgbase {

// Until installStreamProviders runs, every provider stops the program with
// fatal runtime error 217.

// Opens a file stream; always an object for the access values 1, 2, 4 and 8
// (test its status), none for any other.
std::unique_ptr<ByteStream> openFileStream(std::string_view name, int32_t mode);
std::unique_ptr<TextBuffer> newTextBuffer();
std::unique_ptr<platform::DirSearch> newDirSearch();
// The clock the library reads for message dates and MSGID serials.
platform::Clock& libraryClock();
// The file system the library works on (for operations that are no stream:
// remove, make a directory, expand a path, stat).
platform::FileSystem& libraryFileSystem();
// The last MSGID serial handed out in this installation (0: none yet).
uint32_t& lastMsgidSerial();
// The machine's record that MSGID serials are taken from; without one they
// come from the clock alone, and the run waits past them before it ends
// (waitPastLastMsgidSerial). The providers own it from here on; nullptr
// removes it. It may come before or after installStreamProviders.
void useMsgidState(std::unique_ptr<MsgidState> state);
MsgidState* msgidState();

// Makes the providers work over fs and clock; both must outlive every area
// and stream. Called once before the first area is opened; the serial
// state is kept.
void installStreamProviders(platform::FileSystem& fs, platform::Clock& clock);
// Back to the uninstalled state, the serial state and the machine's
// record forgotten (for test fixtures).
void resetStreamProviders();
bool streamProvidersInstalled();

}  // namespace msgbase
