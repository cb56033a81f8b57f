// File steps that the statistics store and the dupe store share: both are
// plain sequences of fixed-size records that only ever grow at their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "util/log_file.h"
#include "platform/file_system.h"

namespace tic {

// Opens path for reading and appending (every write goes to the end),
// creating it empty when it does not exist. Any other failure ends the run (platform::requireIo): an existing
// store is never emptied because it could not be opened.
std::unique_ptr<platform::File> openOrCreateStore(platform::FileSystem& fs, std::string_view path);

// Positions the file after its last whole record. A torn tail (the size is
// not a multiple of recordSize, as a crash in the middle of a write leaves
// it) is cut off first, with a log line naming the file, so that records
// appended later stay aligned. Answers the number of whole records.
int64_t seekAfterWholeRecords(platform::File& file, std::size_t recordSize, util::LogFile& log,
                              std::string_view path);

// Writes n bytes of whole records at *end, the file's end, where the file
// stands, and moves *end past them. A failing write (as a disk that fills
// up in the middle of it) is undone first: the file is cut back to *end, so
// that it keeps whole records only, and the run ends (platform::FatalError).
void appendRecords(platform::File& file, int64_t* end, const uint8_t* bytes, std::size_t n,
                   std::string_view path);

// The log line for a torn tail of `bytes` bytes cut from the file at path.
void logTornTail(util::LogFile& log, std::string_view path, int64_t bytes);

// Closes the file; a failure ends the run.
void closeStore(platform::File& file, std::string_view path);

}  // namespace tic
