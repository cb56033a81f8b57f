/*
 * Appends fixed-size ticket records to the statistics store, reads them back and drops the old
 * ones. StatAppender collects encoded records in batch_ and writes them at end_, the end of the
 * whole records, when flushed. StatReader fixes the record count when it opens the store and hands
 * out records from there in order, by block or singly through its own buffer. purgeStats reads the
 * store by block, copies the records to keep into a temporary file and renames that over the
 * store.
 */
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

bool StatReader::open(platform::FileSystem& fs, std::string_view path, int* err) {
  // Resets the counters as well, so one reader can open several stores in turn.
  close();
  path_ = path;
  int e = fs.open(path, {platform::OpenMode::kRead}, &file_);
  if (err != nullptr) *err = e;
  if (e != 0) {
    file_.reset();
    return false;
  }
  int64_t size = 0;
  platform::requireIo(file_->size(&size), "size of " + path_);
  const auto rs = static_cast<int64_t>(kTicRecordSize);
  // A file of three records and 10 bytes gives count_ 3 and tornBytes_ 10; the tail is never
  // handed out.
  count_ = size / rs;
  tornBytes_ = size % rs;
  return true;
}

// Returns how many whole records were put into the buffer, 0 at the end. With 5000 records and
// room for 2048, the calls give 2048, 2048, 904 and 0.
std::size_t StatReader::readRecords(std::span<uint8_t> into) {
  if (!file_ || read_ >= count_) return 0;
  const auto want = static_cast<std::size_t>(
      std::min<int64_t>(count_ - read_, static_cast<int64_t>(into.size() / kTicRecordSize)));
  if (want == 0) return 0;
  std::size_t got = 0;
  platform::requireIo(file_->read(into.data(), want * kTicRecordSize, &got), "read " + path_);
  const std::size_t records = got / kTicRecordSize;
  if (records == 0) count_ = read_;  // a store cut short meanwhile ends here
  read_ += static_cast<int64_t>(records);
  return records;
}

// The view points into buf_ and holds until the next refill. Refills advance read_, so a direct
// readRecords call in between starts after the records already buffered.
std::span<const uint8_t> StatReader::nextView() {
  if (bufPos_ == bufRecords_) {
    bufRecords_ = readRecords(buf_);
    bufPos_ = 0;
    if (bufRecords_ == 0) return {};
  }
  std::span<const uint8_t> view(buf_.data() + bufPos_ * kTicRecordSize, kTicRecordSize);
  ++bufPos_;
  return view;
}

bool StatReader::nextBytes(TicRecordBytes* bytes) {
  std::span<const uint8_t> view = nextView();
  if (view.empty()) return false;
  std::copy(view.begin(), view.end(), bytes->begin());
  return true;
}

// False at the end of the store and also when decodeTicRecord returns false.
bool StatReader::next(TicRecord* record) {
  TicRecordBytes bytes;
  if (!nextBytes(&bytes)) return false;
  return decodeTicRecord(bytes, record);
}

void StatReader::close() {
  if (file_) file_->close();  // read only: nothing to lose
  file_.reset();
  count_ = tornBytes_ = read_ = 0;
  bufRecords_ = bufPos_ = 0;
}

namespace {

util::CalDate calDateOfStamp(const util::DateTimeRec& s) {
  return util::CalDate{static_cast<int16_t>(s.day), static_cast<int16_t>(s.month),
                       static_cast<int16_t>(s.year)};
}

}  // namespace

util::RunEnd purgeStats(platform::Platform& platform, util::LogFile& log, std::string_view argument,
                        const StorePaths& paths) {
  // The number starts after the argument's first two characters; the size check keeps substr from
  // throwing on a shorter one.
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

  StatReader reader;
  int err = 0;
  if (!reader.open(platform.fs, paths.stat, &err)) {
    // Only a missing store is "not found"; one that is there but does not
    // open (EIO, EACCES) is an I/O failure of the run.
    if (err == ENOENT) log.logLine(msg::kNoStatFile);
    // The temporary file already exists here, so it is removed before an open failure can end the
    // run.
    closeStore(*temp, paths.temp);
    platform::requireIo(platform.fs.remove(paths.temp), "delete " + paths.temp);
    platform::requireIo(err == ENOENT ? 0 : err, "open " + paths.stat);
    return util::RunEnd{};
  }
  if (reader.tornBytes() != 0) logTornTail(log, paths.stat, reader.tornBytes());

  // Whole records in large blocks; the kept ones of each block are moved
  // together in place and written in one go.
  constexpr std::size_t kBlockRecords = 2048;  // about 1.1 MB
  std::vector<uint8_t> block(kBlockRecords * kTicRecordSize);
  util::DateTimeRec lastStamp{};
  bool lastKept = false, haveLast = false;
  while (const std::size_t records = reader.readRecords(block)) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records; ++i) {
      uint8_t* at = block.data() + i * kTicRecordSize;
      const util::DateTimeRec stamp = decodeTicFigures(TicRecordView(at, kTicRecordSize)).stamp;
      // Neighbouring records of one date share the answer, which saves the day count. haveLast
      // makes the first record compute its own.
      if (!haveLast || stamp.year != lastStamp.year || stamp.month != lastStamp.month ||
          stamp.day != lastStamp.day) {
        // With n = 30 a record 30 days old stays and one of 31 days goes; n = 0 keeps today's.
        lastKept = util::daysBetween(today, calDateOfStamp(stamp)) <= n;
        lastStamp = stamp;
        haveLast = true;
      }
      if (!lastKept) continue;
      // kept never exceeds i, so no unread record is overwritten: if 0, 2 and 3 stay, 2 moves to
      // slot 1 and 3 to slot 2.
      if (kept != i) std::memmove(block.data() + kept * kTicRecordSize, at, kTicRecordSize);
      ++kept;
    }
    std::size_t put = 0;
    if (kept != 0)
      platform::requireIo(temp->write(block.data(), kept * kTicRecordSize, &put), "write " + paths.temp);
  }
  reader.close();
  // Synced before the rename, so that the store's name never leads to data not yet on the disk.
  platform::requireIo(temp->sync(), "sync " + paths.temp);
  closeStore(*temp, paths.temp);
  platform::requireIo(platform.fs.rename(paths.temp, paths.stat), "rename " + paths.temp);
  // So that the new name survives a power cut.
  const platform::Str255 storeDir = util::pathDirPart(paths.stat);
  platform::requireIo(platform.fs.syncDir(storeDir.view()), "sync the directory of " + paths.stat);
  return util::RunEnd{};
}

}  // namespace tic
