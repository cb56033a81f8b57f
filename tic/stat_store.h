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

// Reads stat.fk once from its first record to its last whole one, in file
// order, with a small fixed buffer (memory does not grow with the store).
//
//   tic::StatReader reader;
//   if (!reader.open(fs, "stat.fk")) { /* no store */ }
//   tic::TicRecord rec;
//   while (reader.next(&rec)) { ... }
//
// A read failure ends the run (platform::FatalError).
class StatReader {
 public:
  StatReader() = default;
  StatReader(const StatReader&) = delete;
  StatReader& operator=(const StatReader&) = delete;

  // False when the file cannot be opened (as when there is no store yet);
  // *err then holds the error number when err is given.
  bool open(platform::FileSystem& fs, std::string_view path, int* err = nullptr);
  // Whole records in the file when it was opened.
  int64_t recordCount() const { return count_; }
  // Bytes after the last whole record (0 for a sound store).
  int64_t tornBytes() const { return tornBytes_; }
  // The next record; false after the last whole record.
  bool next(TicRecord* record);
  // The next record's bytes as stored; false after the last whole record.
  bool nextBytes(TicRecordBytes* bytes);
  // A view of the next record's bytes in the reader's own buffer, valid
  // until the next call; empty after the last whole record. Spares the copy
  // of nextBytes for readers that take a few fields of every record.
  std::span<const uint8_t> nextView();
  // Reads as many of the next whole records as fit into into, in one
  // read, for readers that go through the store in large blocks; answers
  // how many (0 after the last whole record). Do not mix with the calls
  // above, which read ahead into the reader's own buffer.
  std::size_t readRecords(std::span<uint8_t> into);
  void close();

 private:
  static constexpr std::size_t kBufferRecords = 128;  // about 70 KB: stays in the cache
  std::string path_;
  std::unique_ptr<platform::File> file_;
  int64_t count_ = 0;
  int64_t tornBytes_ = 0;
  int64_t read_ = 0;  // whole records read from the file
  std::array<uint8_t, kBufferRecords * kTicRecordSize> buf_{};
  std::size_t bufRecords_ = 0;
  std::size_t bufPos_ = 0;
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
