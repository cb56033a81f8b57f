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

  // file must outlive the reader; name is used in the failure message.
  LineReader(platform::File& file, std::string_view name) : file_(file), name_(name) {}
  // The next line without its line end; false at end of file. A last line
  // without a line end is still a line; an empty file has none.
  bool next(platform::Str255* line);
  // As next(Str255*), keeping up to maxLen bytes of the line.
  bool next(std::string* line, std::size_t maxLen);

 private:
  bool fill();
  platform::File& file_;
  std::string name_;
  std::array<char, kBufferSize> buf_;  // only bytes below len_ are read
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  bool afterCr_ = false;  // the last line ended with CR: a following LF belongs to it
  std::string scratch_;   // next(Str255*)'s line, kept for its storage
};

}  // namespace util
