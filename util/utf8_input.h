// Text files the sysop edits by hand (the configuration, the templates) in
// either of two encodings: code page 866, the program's own, or UTF-8, what
// today's terminals and editors write. A file counts as UTF-8 only when it
// is valid UTF-8 from its first byte to its last and holds at least one
// multi-byte sequence; a leading byte-order mark is dropped. Any other file
// is code page 866, read as it stands. The decision is made once per file,
// never per line: a code page 866 file whose bytes happen to form valid
// UTF-8 on one line stays code page 866.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/str_n.h"
#include "util/line_reader.h"
#include "util/log_file.h"

namespace util {

// The byte-order mark some editors put in front of a UTF-8 file.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Checks bytes for UTF-8 in pieces, as a file is read: no overlong forms,
// no surrogates, nothing above U+10FFFF, no sequence cut at the end.
class Utf8Check {
 public:
  void feed(std::string_view bytes);
  // Whether everything fed is valid UTF-8 holding a multi-byte sequence.
  bool isUtf8() const { return valid_ && pending_ == 0 && multiByte_; }

 private:
  bool valid_ = true;
  bool multiByte_ = false;
  int pending_ = 0;        // continuation bytes still due
  unsigned char low_ = 0;  // range of the next continuation byte
  unsigned char high_ = 0;
};

bool isUtf8Text(std::string_view bytes);

// UTF-8 to code page 866, at most 255 characters: the conversion stops at
// the 255th, so the cut counts characters, not bytes. A character without a
// code page 866 form (and a broken sequence) becomes "?" and sets *unmapped.
platform::Str255 utf8ToCp866(std::string_view utf8, bool* unmapped);

// Reads a text file line by line in the encoding it is written in. The
// constructor reads the file through once to decide and goes back to its
// start; a failing read or seek ends the run (platform::requireIo).
class TextFileReader {
 public:
  // A UTF-8 line of 255 characters takes up to four bytes each.
  static constexpr std::size_t kMaxRawLine = 4 * platform::Str255::kMaxLen;

  // file (open for reading, at its start) and log must outlive the reader;
  // name is used in messages.
  TextFileReader(platform::File& file, std::string_view name, LogFile& log);
  bool isUtf8() const { return utf8_; }

  // The next line as the file spells it (the byte-order mark dropped), at
  // most kMaxRawLine bytes: what paths are taken from, cut to 255 bytes.
  bool next(std::string* raw);
  // A line of next() as text: UTF-8 converted to code page 866, else cut to
  // 255 bytes. The first character without a code page 866 form logs one
  // line naming the file; later ones log nothing.
  platform::Str255 text(std::string_view raw);
  // next() and text() in one.
  bool nextText(platform::Str255* line);

 private:
  LineReader lines_;
  LogFile& log_;
  std::string name_;
  bool utf8_ = false;
  bool firstLine_ = true;
  bool reportedUnmapped_ = false;
  std::string raw_;  // nextText()'s line, kept for its storage
};

}  // namespace util
