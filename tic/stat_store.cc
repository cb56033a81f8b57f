#include "tic/stat_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "util/calendar.h"
#include "tic/messages.h"
#include "tic/record_file_reader.h"
#include "tic/store_file.h"

namespace tic {

StatAppender::StatAppender(platform::FileSystem& fs, util::LogFile& log, std::string_view path)
    : path_(path), file_(openOrCreateStore(fs, path)) {
  // A torn tail does not count: end_ is the number of whole records times the record size.
  end_ = seekAfterWholeRecords(*file_, kTicRecordSize, log, path_) * static_cast<int64_t>(kTicRecordSize);
}

// Records added earlier and not yet flushed go out too, ahead of this one.
void StatAppender::append(const TicRecord& record) {
  add(record);
  flush();
}

// Reaches memory only; flush, sync or close must follow for the record to get into the file.
void StatAppender::add(const TicRecord& record) {
  const TicRecordBytes bytes = encodeTicRecord(record);
  batch_.insert(batch_.end(), bytes.begin(), bytes.end());
}

void StatAppender::flush() {
  if (batch_.empty()) return;
  appendBatch(*file_, &end_, &batch_, path_);  // a failure drops them
}

void StatAppender::sync() {
  // Without this, records still in batch_ would miss the sync.
  flush();
  platform::requireIo(file_->sync(), "sync " + path_);
}

void StatAppender::close() {
  flush();
  closeStore(*file_, path_);
}

namespace {

util::CalDate calDateOfStamp(const util::DateTimeRec& s) {
  return util::CalDate{static_cast<int16_t>(s.day), static_cast<int16_t>(s.month),
                       static_cast<int16_t>(s.year)};
}

}  // namespace

util::RunEnd purgeStats(platform::Platform& platform, util::LogFile& log, std::string_view argument,
                        const StorePaths& paths) {
  int64_t n = 0;
  // A negative n would keep only records dated in the future.
  if (argument.size() < 2 || !util::parseNumber(argument.substr(2), &n) || n < 0) {
    log.logFailure(msg::kBadPurgeNumber);
    return util::RunEnd{.closeLog = false, .exitStatus = util::kExitFailed};
  }
  platform::Str255 head = msg::kPurgeHead;
  log.logLine(head + util::numberText(n) + msg::kPurgeTail);
  const util::CalDate today = util::calDateOf(platform.clock.now());

  std::unique_ptr<platform::File> temp;
  platform::requireIo(platform.fs.open(paths.temp, {platform::OpenMode::kCreate}, &temp),
                      "create " + paths.temp);

  RecordFileReader reader(platform.fs, paths.stat, kTicRecordSize);
  int err = 0;
  if (!reader.open(&err)) {
    // Only a missing store is "not found"; one that is there but does not
    // open (EIO, EACCES) is an I/O failure of the run.
    if (err == ENOENT) log.logLine(msg::kNoStatFile);
    closeStore(*temp, paths.temp);
    platform::requireIo(platform.fs.remove(paths.temp), "delete " + paths.temp);
    platform::requireIo(err == ENOENT ? 0 : err, "open " + paths.stat);
    return util::RunEnd{};
  }
  if (reader.tornBytes() != 0) logTornTail(log, paths.stat, reader.tornBytes());

  // Whole records in large blocks, in the order of the store (one stretch);
  // the kept ones of each block are moved together in place and written in
  // one go.
  constexpr std::size_t kBlockRecords = 2048;  // about 1.1 MB
  util::DateTimeRec lastStamp{};
  bool lastKept = false, haveLast = false;
  reader.read(kBlockRecords, [&](std::size_t, std::span<uint8_t> block) {
    const std::size_t records = block.size() / kTicRecordSize;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records; ++i) {
      uint8_t* at = block.data() + i * kTicRecordSize;
      const util::DateTimeRec stamp = TicRecordFields(at).stamp();
      if (!haveLast || stamp.year != lastStamp.year || stamp.month != lastStamp.month ||
          stamp.day != lastStamp.day) {
        lastKept = util::daysBetween(today, calDateOfStamp(stamp)) <= n;
        lastStamp = stamp;
        haveLast = true;
      }
      if (!lastKept) continue;
      if (kept != i) std::memmove(block.data() + kept * kTicRecordSize, at, kTicRecordSize);
      ++kept;
    }
    std::size_t put = 0;
    if (kept != 0)
      platform::requireIo(temp->write(block.data(), kept * kTicRecordSize, &put), "write " + paths.temp);
    return true;
  });
  platform::requireIo(temp->sync(), "sync " + paths.temp);
  closeStore(*temp, paths.temp);
  platform::requireIo(platform.fs.rename(paths.temp, paths.stat), "rename " + paths.temp);
  // So that the new name survives a power cut.
  const platform::Str255 storeDir = util::pathDirPart(paths.stat);
  platform::requireIo(platform.fs.syncDir(storeDir.view()), "sync the directory of " + paths.stat);
  return util::RunEnd{};
}

}  // namespace tic
