#include "tic/dupe_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "util/text_util.h"
#include "platform/coding.h"
#include "platform/fatal_error.h"
#include "tic/messages.h"
#include "tic/store_file.h"

namespace tic {

DupeStore::DupeStore(platform::FileSystem& fs, util::LogFile& log, std::string path)
    : fs_(fs), log_(log), path_(std::move(path)) {}

void DupeStore::load() {
  loaded_ = true;
  std::unique_ptr<platform::File> file;
  if (fs_.open(path_, {platform::OpenMode::kRead}, &file) != 0) return;  // every ticket is new
  int64_t size = 0;
  platform::requireIo(file->size(&size), "size of " + path_);
  int64_t left = size / static_cast<int64_t>(kDupeRecordSize);  // a torn tail is no name
  names_.reserve(static_cast<std::size_t>(left) + 1024);
  constexpr std::size_t kChunkRecords = 4096;
  std::vector<uint8_t> buf(kChunkRecords * kDupeRecordSize);
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<int64_t>(left, kChunkRecords));
    std::size_t got = 0;
    platform::requireIo(file->read(buf.data(), want * kDupeRecordSize, &got), "read " + path_);
    const std::size_t records = got / kDupeRecordSize;
    if (records == 0) break;  // cut short meanwhile
    platform::ByteReader r(std::span<const uint8_t>(buf.data(), records * kDupeRecordSize));
    for (std::size_t i = 0; i < records; ++i) names_.insert(util::upperCase866(r.strN<kDupeNameLength>()).str());
    left -= static_cast<int64_t>(records);
  }
  file->close();  // read only: nothing to lose
}

bool DupeStore::isNewTic(std::string_view name, bool dupeCheck) {
  if (!dupeCheck) return true;
  if (!loaded_) load();
  if (name.size() > kDupeNameLength) {
    platform::Str255 text = msg::kLongNameHead;
    log_.logLine(text + name + msg::kLongNameTail);
    return true;
  }
  if (!names_.contains(util::upperCase866(name).str())) return true;
  platform::Str255 text = msg::kDupeHead;
  log_.logLine(text + name + msg::kDupeTail);
  return false;
}

void DupeStore::rememberTic(std::string_view name, bool durable) {
  const platform::StrN<kDupeNameLength> stored(name);
  std::array<uint8_t, kDupeRecordSize> record{};
  platform::ByteWriter w(record);
  w.strN(stored);

  std::unique_ptr<platform::File> file = openOrCreateStore(fs_, path_);
  seekAfterWholeRecords(*file, kDupeRecordSize, log_, path_);
  std::size_t put = 0;
  platform::requireIo(file->write(record.data(), record.size(), &put), "write " + path_);
  if (durable) platform::requireIo(file->sync(), "sync " + path_);
  closeStore(*file, path_);
  if (loaded_) names_.insert(util::upperCase866(stored.view()).str());
}

util::RunEnd purgeDupes(platform::FileSystem& fs, util::LogFile& log, std::string_view path) {
  platform::FileInfo info;
  if (fs.stat(path, &info) == 0 && info.exists) {
    log.logLine(msg::kRemovingDupes);
    platform::requireIo(fs.remove(path), "delete " + std::string(path));
  } else {
    log.logLine(msg::kNoDupes);
  }
  return util::RunEnd{};
}

}  // namespace tic
