#include "tic/stat_store.h"

#include <algorithm>

#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "util/calendar.h"
#include "tic/messages.h"
#include "tic/store_file.h"

namespace tic {

StatAppender::StatAppender(platform::FileSystem& fs, util::LogFile& log, std::string_view path)
    : path_(path), file_(openOrCreateStore(fs, path)) {
  seekAfterWholeRecords(*file_, kTicRecordSize, log, path_);
}

void StatAppender::append(const TicRecord& record) {
  TicRecordBytes bytes = encodeTicRecord(record);
  std::size_t put = 0;
  platform::requireIo(file_->write(bytes.data(), bytes.size(), &put), "write " + path_);
}

void StatAppender::sync() { platform::requireIo(file_->sync(), "sync " + path_); }

void StatAppender::close() { closeStore(*file_, path_); }

bool StatReader::open(platform::FileSystem& fs, std::string_view path, int* err) {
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
  count_ = size / rs;
  tornBytes_ = size % rs;
  return true;
}

std::span<const uint8_t> StatReader::nextView() {
  if (!file_) return {};
  if (bufPos_ == bufRecords_) {
    if (read_ >= count_) return {};
    const auto want = static_cast<std::size_t>(std::min<int64_t>(count_ - read_, kBufferRecords));
    std::size_t got = 0;
    platform::requireIo(file_->read(buf_.data(), want * kTicRecordSize, &got), "read " + path_);
    bufRecords_ = got / kTicRecordSize;  // a store cut short meanwhile ends here
    bufPos_ = 0;
    if (bufRecords_ == 0) {
      count_ = read_;
      return {};
    }
  }
  std::span<const uint8_t> view(buf_.data() + bufPos_ * kTicRecordSize, kTicRecordSize);
  ++bufPos_;
  ++read_;
  return view;
}

bool StatReader::nextBytes(TicRecordBytes* bytes) {
  std::span<const uint8_t> view = nextView();
  if (view.empty()) return false;
  std::copy(view.begin(), view.end(), bytes->begin());
  return true;
}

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
  return util::CalDate{static_cast<int16_t>(s.day), static_cast<int16_t>(s.month), static_cast<int16_t>(s.year)};
}

}  // namespace

util::RunEnd purgeStats(platform::Platform& platform, util::LogFile& log, std::string_view argument,
                  const StorePaths& paths) {
  int64_t n = 0;
  if (argument.size() < 2 || !util::parseNumber(argument.substr(2), &n)) {
    log.logLine(msg::kBadPurgeNumber);
    return util::RunEnd{.closeLog = false};
  }
  platform::Str255 head = msg::kPurgeHead;
  log.logLine(head + util::numberText(n) + msg::kPurgeTail);
  const util::CalDate today = util::calDateOf(platform.clock.now());

  std::unique_ptr<platform::File> temp;
  platform::requireIo(platform.fs.open(paths.temp, {platform::OpenMode::kCreate}, &temp),
                      "create " + paths.temp);

  StatReader reader;
  if (!reader.open(platform.fs, paths.stat)) {
    log.logLine(msg::kNoStatFile);
    closeStore(*temp, paths.temp);
    platform::requireIo(platform.fs.remove(paths.temp), "delete " + paths.temp);
    return util::RunEnd{};
  }
  if (reader.tornBytes() != 0) logTornTail(log, paths.stat, reader.tornBytes());

  TicRecordBytes bytes;
  TicRecord record;
  while (reader.nextBytes(&bytes)) {
    decodeTicRecord(bytes, &record);
    if (util::daysBetween(today, calDateOfStamp(record.stamp)) > n) continue;
    std::size_t put = 0;
    platform::requireIo(temp->write(bytes.data(), bytes.size(), &put), "write " + paths.temp);
  }
  reader.close();
  platform::requireIo(temp->sync(), "sync " + paths.temp);
  closeStore(*temp, paths.temp);
  platform::requireIo(platform.fs.rename(paths.temp, paths.stat), "rename " + paths.temp);
  // So that the new name survives a power cut.
  const platform::Str255 storeDir = util::pathDirPart(paths.stat);
  platform::requireIo(platform.fs.syncDir(storeDir.view()), "sync the directory of " + paths.stat);
  return util::RunEnd{};
}

}  // namespace tic
