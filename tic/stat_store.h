// The statistics store, stat.fk: a plain sequence of 552-byte TicRecords,
// no header, no trailer, appended to by every scan and never updated in
// place. Only whole records count: bytes after the last whole record (a
// write torn by a crash or a full disk) are ignored by readers and cut off
// before the next append.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/log_file.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "tic/store_paths.h"
#include "tic/tic_record.h"

namespace tic {

// stat.fk open for appending during one scan. Records go out one at a
// time (append) or in batches (add, then flush: one write for many).
// Either way the file holds whole records only: a write that fails is cut
// off again before the run ends.
class StatAppender {
 public:
  // Opens path, or creates it empty, and positions after its last whole
  // record (a torn tail is cut off with a log line). A store that can be
  // neither opened nor created ends the run (platform::FatalError).
  StatAppender(platform::FileSystem& fs, util::LogFile& log, std::string_view path);
  StatAppender(const StatAppender&) = delete;
  StatAppender& operator=(const StatAppender&) = delete;

  // Writes the records added so far, then this one's 552 bytes, at the
  // end; a failure ends the run.
  void append(const TicRecord& record);
  // Keeps the record for the next flush; nothing is written yet. Records
  // still kept when the appender is destroyed are dropped, never written.
  void add(const TicRecord& record);
  // Writes the records added since the last flush in one go; a failure
  // ends the run, and none of them stays in the file.
  void flush();
  // Flushes, then forces what was written to the disk; a failure ends the run.
  void sync();
  // Flushes and closes the store; a failure ends the run. Called at most once.
  void close();

 private:
  std::string path_;
  std::unique_ptr<platform::File> file_;
  int64_t end_ = 0;             // the file's length: whole records only
  std::vector<uint8_t> batch_;  // records added, encoded, not yet written
};

// The -L job. argument is the whole command-line argument ("-L30"): keeps
// the records aged 0 to n days (365-day calendar, today from the clock),
// in their order, and drops the others. The kept records go to paths.temp,
// which is synced and renamed over paths.stat in one step, so the store
// never disappears. A temp that cannot be created ends the run before the
// store is touched; a store that is missing is logged as not found, one that
// is there but does not open ends the run. A bad number (not a number, or negative) leaves the
// store alone and ends the run without closeLog, status util::kExitFailed.
util::RunEnd purgeStats(platform::Platform& platform, util::LogFile& log, std::string_view argument,
                        const StorePaths& paths);

}  // namespace tic
