// The files of a message base that keeps several files under one stem (the
// path with its final ".": "echo/r50."), as the Squish and JAM kinds do:
// existing ones are found whatever the case of their extension, so a base
// made with ".SQD" or ".JHR" stays one base, and they are opened for
// writing under the deny-write lock, waiting out another program's lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "msgbase/byte_stream.h"
#include "msgbase/env.h"
#include "platform/file_system.h"

namespace msgbase {

// How long the files of one open may wait for another program's lock in
// all, and how often they are tried again meanwhile.
inline constexpr int kBaseLockWaitMs = 30000;
inline constexpr int kBaseLockRetryMs = 250;

// The existing regular file stem + ext whatever the case of ext, the
// spelling stem + ext itself first; empty when there is none. *info, when
// given, receives what the look at stem + ext found: its size is that of
// the file named only when the name returned is that spelling.
std::string existingBaseFile(platform::FileSystem& fs, std::string_view stem, std::string_view ext,
                             platform::FileInfo* info = nullptr);
// existingBaseFile when that file holds at least one byte (or cannot be
// looked at); empty otherwise. A base whose files are all empty holds
// nothing: it is what a creation cut short leaves (a kill before the base
// header was written), and is made anew rather than refused for ever.
std::string heldBaseFile(platform::FileSystem& fs, std::string_view stem, std::string_view ext);

// Opens name read-write under the deny-write lock. When the open meets
// another program's lock (the file opens without the lock: a denied
// permission fails at once), it is tried again every kBaseLockRetryMs,
// sleeping on the Env's clock, while *waitedMs is below
// kBaseLockWaitMs; the files of one open share *waitedMs. Gives the stream
// of the last try (test failed()), or none.
std::unique_ptr<ByteStream> openBaseFileLocked(const Env& env, const std::string& name, int* waitedMs);

// Opens the existing file stem + ext whatever the case of ext, read-write:
// with locked under the deny-write lock as openBaseFileLocked does, else
// without a lock. The spelling stem + ext is opened at once, without a look
// for it first (the open is the look); the other spellings are looked for
// only when that name is no regular file there, or its open is refused
// (a lock to wait for, or a denied permission). Gives none when there is
// no such file, else the stream of the last try (test failed()).
std::unique_ptr<ByteStream> openExistingBaseFile(const Env& env, std::string_view stem, std::string_view ext,
                                                 bool locked, int* waitedMs);

}  // namespace msgbase
