// Reads a text file line by line. CR LF, LF and a lone CR each end a line;
// a line longer than 255 characters gives its first 255 and the rest up to
// its line end is dropped. Bytes are handed on as they are (NUL included).
// A failing read ends the run (platform::requireIo).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/str_n.h"

namespace util {

class LineReader {
 public:
  // Bytes asked for by one read: a whole ticket (path and seen-by lines
  // included) fits, so that one read takes it in.
  static constexpr std::size_t kBufferSize = 16384;

  // A reader with no file yet: reset() gives it one. For a caller that
  // reads many files and keeps one reader (and its storage) for all.
  LineReader() = default;
  // file must outlive the reader; name is used in the failure message.
  LineReader(platform::File& file, std::string_view name) { reset(file, name); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // Starts over on another file, as a new reader would; the name's storage
  // is kept, so no allocation follows once it has grown to the names met.
  void reset(platform::File& file, std::string_view name);

  // The next line without its line end, as a view that stays valid until
  // the next call; false at end of file. A last line without a line end is
  // still a line; an empty file has none. A line that lies whole in the
  // read buffer (nearly every one) is not copied.
  bool next(std::string_view* line, std::size_t maxLen = platform::Str255::kMaxLen);
  // As next(std::string_view*), the line copied out.
  bool next(platform::Str255* line);
  // As next(std::string_view*), keeping up to maxLen bytes of the line.
  bool next(std::string* line, std::size_t maxLen);

 private:
  bool fill();
  platform::File* file_ = nullptr;
  std::string name_;
  std::array<char, kBufferSize> buf_;  // only bytes below len_ are read
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  bool afterCr_ = false;  // the last line ended with CR: a following LF belongs to it
  std::string scratch_;   // a line that spans two reads, put together
};

}  // namespace util
