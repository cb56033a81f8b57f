#include "tic/store_file.h"

#include <cerrno>
#include <string>

#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "platform/str_n.h"
#include "tic/messages.h"

namespace tic {

std::unique_ptr<platform::File> openOrCreateStore(platform::FileSystem& fs, std::string_view path) {
  std::unique_ptr<platform::File> file;
  // Appending: records of another program writing the store (one that
  // ignores the run lock) are never overwritten.
  int err = fs.open(path, {.mode = platform::OpenMode::kReadWrite, .append = true}, &file);
  if (err == ENOENT) err = fs.open(path, {.mode = platform::OpenMode::kCreate, .append = true}, &file);
  platform::requireIo(err, "open " + std::string(path));
  return file;
}

int64_t seekAfterWholeRecords(platform::File& file, std::size_t recordSize, util::LogFile& log,
                              std::string_view path) {
  const std::string what(path);
  int64_t size = 0;
  platform::requireIo(file.size(&size), "size of " + what);
  const auto rs = static_cast<int64_t>(recordSize);
  const int64_t whole = size / rs;
  platform::requireIo(file.seek(whole * rs), "seek " + what);
  if (size % rs != 0) {
    platform::requireIo(file.truncate(), "truncate " + what);
    logTornTail(log, path, size % rs);
  }
  return whole;
}

void appendRecords(platform::File& file, int64_t* end, const uint8_t* bytes, std::size_t n,
                   std::string_view path) {
  std::size_t put = 0;
  const int err = file.write(bytes, n, &put);
  if (err != 0) {
    // Whatever part went out is cut off again; should that fail too, the
    // next append cuts the torn tail and readers never see it.
    if (file.seek(*end) == 0) file.truncate();
    platform::requireIo(err, "write " + std::string(path));
  }
  *end += static_cast<int64_t>(n);
}

void logTornTail(util::LogFile& log, std::string_view path, int64_t bytes) {
  platform::Str255 text = util::fileNamePart(path);
  text += msg::kTornHead;
  text += util::numberText(bytes);
  text += msg::kTornTail;
  log.logError(text);
}

void closeStore(platform::File& file, std::string_view path) {
  platform::requireIo(file.close(), "close " + std::string(path));
}

}  // namespace tic
