// Reading a file of fixed-size records (the statistics store, the dupe
// store: no header, whole records, perhaps a torn tail after them) once,
// from its first record to its last whole one, in large blocks. A large
// file is shared out in stretches, one a thread, each read through a handle
// of its own; the reader owns the handles, the threads and their failures.
//
//   tic::RecordFileReader reader(fs, "stat.fk", tic::kTicRecordSize);
//   if (!reader.open()) { /* no store */ }
//   const std::size_t stretches = reader.share(0, 50000);  // one thread a 50,000 records
//   ... state for each stretch ...
//   reader.read(256, [&](std::size_t stretch, std::span<uint8_t> block) { ...; return true; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tic {

class RecordFileReader {
 public:
  // Bytes after every block that may be read (their content is scratch),
  // for readers that load words reaching past the block's last record.
  static constexpr std::size_t kBlockSlack = 16;

  // REQUIRES: fs outlives the reader; recordSize > 0.
  RecordFileReader(platform::FileSystem& fs, std::string_view path, std::size_t recordSize);
  ~RecordFileReader();  // closes the handles still open (read only: nothing to lose)
  RecordFileReader(const RecordFileReader&) = delete;
  RecordFileReader& operator=(const RecordFileReader&) = delete;

  // Opens the file; false when it cannot be opened (*err then holds the
  // error number, when err is given). The size is taken here, once: a torn
  // tail is never read, nor records added later. A failing size ends the
  // run (platform::FatalError).
  bool open(int* err = nullptr);
  // Whole records in the file when it was opened.
  uint64_t records() const { return records_; }
  // Bytes after the last whole record (0 for a sound file).
  int64_t tornBytes() const { return tornBytes_; }

  // Shares the records out in stretches for read: as many as there are
  // times minRecords records (at least one), at most mostThreads (0: as
  // util::workerThreads says), and one alone when the file system serves no
  // threads. Opens a handle for each stretch after the first; one that does
  // not open leaves fewer stretches. Answers the number of stretches.
  // Without a call, read takes one stretch. REQUIRES: open answered true.
  std::size_t share(unsigned mostThreads, uint64_t minRecords);

  // Gives every stretch's records to readBlock(stretch, block) in blocks of
  // up to blockRecords whole records, in the order of the file, followed by
  // kBlockSlack bytes that may be read. Stretch 0 is read on the calling
  // thread, each other one on a thread of its own, stretch i before i + 1 in
  // the file. A stretch ends early when readBlock answers false, or when
  // the file was cut short meanwhile (its last whole records still come).
  // Once every thread has stopped the handles are closed, and the first
  // failure, in the order of the stretches, ends the run
  // (platform::FatalError "read <path>" or "seek <path>"). Called once.
  // Only the calling thread's readBlock may throw: the threads are then
  // joined once their stretches are read.
  using BlockReader = std::function<bool(std::size_t stretch, std::span<uint8_t> block)>;
  void read(std::size_t blockRecords, const BlockReader& readBlock);

 private:
  struct Stretch;
  void readStretch(Stretch& s, std::size_t index, std::size_t blockRecords, const BlockReader& readBlock);
  void close();

  platform::FileSystem& fs_;
  std::string path_;
  std::size_t recordSize_;
  uint64_t records_ = 0;
  int64_t tornBytes_ = 0;
  std::vector<std::unique_ptr<platform::File>> files_;  // one a stretch; all open until all are read
};

}  // namespace tic
