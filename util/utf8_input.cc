/*
 * Decides whether a text file is UTF-8 and hands out its lines in code page 866. TextFileReader
 * runs the whole file through Utf8Check when constructed, rewinds it, and from then on next gives
 * raw lines and text converts them, through utf8ToCp866 if the file passed the check. nextText
 * joins the two steps.
 */
#include "util/utf8_input.h"

#include <array>

#include "platform/charset.h"
#include "platform/fatal_error.h"

namespace util {

namespace {

// "Знаки без кода в кодовой странице 866 заменены на "?": " + file name
constexpr const char* kUnmappedReplaced =
    "\x87\xAD\xA0\xAA\xA8 \xA1\xA5\xA7 \xAA\xAE\xA4\xA0 \xA2 \xAA\xAE\xA4\xAE\xA2\xAE\xA9 "
    "\xE1\xE2\xE0\xA0\xAD\xA8\xE6\xA5 866 \xA7\xA0\xAC\xA5\xAD\xA5\xAD\xEB \xAD\xA0 \"?\": ";

// The length of the sequence a lead byte starts and the range its first
// continuation byte must fall in (the rest take 0x80..0xBF); 0: not a lead.
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

// Bytes 0x80..0xC1 and 0xF5..0xFF start nothing: they are continuation bytes, leads of overlong
// forms, or leads beyond U+10FFFF.
Lead leadOf(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // no overlong form
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogate
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // up to U+10FFFF
  return {0, 0, 0};
}

}  // namespace

// The state lives in members, so a sequence may be split between two calls, as happens at the
// edges of TextFileReader's 4096-byte buffer. Once invalid, the check ignores further input.
void Utf8Check::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && valid_; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (pending_ > 0) {
      if (b < low_ || b > high_) {
        valid_ = false;
        break;
      }
      --pending_;
      // The narrowed range holds for the first continuation byte alone: after 0xE0 the second byte
      // must be 0xA0..0xBF, the third may be 0x80..0xBF.
      low_ = 0x80;
      high_ = 0xBF;
      continue;
    }
    Lead lead = leadOf(b);
    if (lead.length == 0) {
      valid_ = false;
    } else if (lead.length > 1) {
      multiByte_ = true;
      pending_ = lead.length - 1;
      low_ = lead.low;
      high_ = lead.high;
    }
  }
}

bool isUtf8Text(std::string_view bytes) {
  Utf8Check check;
  check.feed(bytes);
  return check.isUtf8();
}

platform::Str255 utf8ToCp866(std::string_view utf8, bool* unmapped) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size() && out.size() < platform::Str255::kMaxLen) {
    auto b = static_cast<unsigned char>(utf8[i]);
    Lead lead = leadOf(b);
    auto length = static_cast<std::size_t>(lead.length);
    if (length == 0 || i + length > utf8.size()) {  // not UTF-8 here: one "?" per byte
      out.push_back('?');
      *unmapped = true;
      ++i;
      continue;
    }
    // The mask strips the length bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. For D0 96 this gives 0x10, and the loop makes it 0x10 << 6 | 0x16 = 0x416.
    auto cp = static_cast<char32_t>(length == 1 ? b : b & (0x7F >> length));
    std::size_t k = 1;
    for (; k < length && (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    char c = '?';
    // *unmapped is set but not cleared here, so the caller has to start it at false. A sequence
    // broken off early yields one "?", and reading resumes at the byte that broke it.
    if (k < length || !platform::cp866FromUnicode(cp, &c)) *unmapped = true;
    out.push_back(c);
    i += k;
  }
  return platform::Str255(out);
}

TextFileReader::TextFileReader(platform::File& file, std::string_view name, LogFile& log)
    : lines_(file, name), log_(log), name_(name) {
  Utf8Check check;
  std::array<char, 4096> buf{};
  for (std::size_t got = 0;;) {
    platform::requireIo(file.read(buf.data(), buf.size(), &got), "read " + name_);
    if (got == 0) break;
    check.feed(std::string_view(buf.data(), got));
  }
  // The check has consumed the file, so it must be rewound before lines_ reads the first line.
  platform::requireIo(file.seek(0), "seek " + name_);
  utf8_ = check.isUtf8();
}

bool TextFileReader::next(std::string* raw) {
  if (!lines_.next(raw, kMaxRawLine)) return false;
  // Removed from the first line only, as the mark has a meaning only at the start of a file.
  if (firstLine_ && utf8_ && raw->starts_with(kUtf8Bom)) raw->erase(0, kUtf8Bom.size());
  firstLine_ = false;
  return true;
}

platform::Str255 TextFileReader::text(std::string_view raw) {
  if (!utf8_) return platform::Str255(raw);
  bool unmapped = false;
  platform::Str255 line = utf8ToCp866(raw, &unmapped);
  // One warning per reader, however many lines have replaced characters.
  if (unmapped && !reportedUnmapped_) {
    reportedUnmapped_ = true;
    log_.logWarning(std::string(kUnmappedReplaced) + name_);
  }
  return line;
}

bool TextFileReader::nextText(platform::Str255* line) {
  if (!next(&raw_)) return false;
  *line = text(raw_);
  return true;
}

}  // namespace util
