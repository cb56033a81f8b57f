/*
 * Keeps one process-wide record of what the library works on and hands out streams, buffers and
 * searches made from it. Accessors that need an installation go through installed(), which stops
 * the program when there is none; the MSGID record is reached without that check.
 */
#include "msgbase/stream_providers.h"

#include <string>
#include <utility>

#include "platform/fatal_error.h"

namespace msgbase {

// --- Providers ---------------------------------------------------------------

namespace {

struct Providers {
  platform::FileSystem* fs = nullptr;
  platform::Clock* clock = nullptr;
  uint32_t lastSerial = 0;
  std::unique_ptr<MsgidState> msgidState;
};

Providers& providers() {
  static Providers p;
  return p;
}

// Testing fs alone covers clock too, since installStreamProviders sets both together.
Providers& installed(const char* what) {
  Providers& p = providers();
  if (p.fs == nullptr)
    platform::fatalRuntimeError(std::string(what) + " used before the stream providers were installed");
  return p;
}

}  // namespace

std::unique_ptr<ByteStream> openFileStream(std::string_view name, int32_t mode) {
  return FileStream::open(*installed("openFileStream").fs, name, mode);
}

std::unique_ptr<TextBuffer> newTextBuffer() {
  // Called only for its check; the buffer takes nothing from the providers.
  installed("newTextBuffer");
  return std::make_unique<TextBuffer>();
}

std::unique_ptr<platform::DirSearch> newDirSearch() {
  return std::make_unique<platform::DirSearch>(*installed("newDirSearch").fs);
}

platform::Clock& libraryClock() { return *installed("the library clock").clock; }

platform::FileSystem& libraryFileSystem() { return *installed("the library file system").fs; }

uint32_t& lastMsgidSerial() { return installed("the MSGID serial").lastSerial; }

// The record replaced is destroyed here, so pointers msgidState() gave out earlier dangle.
void useMsgidState(std::unique_ptr<MsgidState> state) { providers().msgidState = std::move(state); }

MsgidState* msgidState() { return providers().msgidState.get(); }

void installStreamProviders(platform::FileSystem& fs, platform::Clock& clock) {
  providers().fs = &fs;
  providers().clock = &clock;
}

// Assigns over the same static object, so a reference from lastMsgidSerial() stays valid and then
// reads 0.
void resetStreamProviders() { providers() = Providers{}; }

bool streamProvidersInstalled() { return providers().fs != nullptr; }

}  // namespace msgbase
