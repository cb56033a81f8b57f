/*
 * Moves fixed-width text fields through the byte cursors; a field that does not fit sets the fail
 * flag and moves nothing.
 */
#include "platform/coding.h"

#include <algorithm>

namespace platform {

void ByteWriter::fixedText(std::string_view s, std::size_t width) {
  if (!reserve(width)) return;
  const std::size_t n = std::min(s.size(), width);
  uint8_t* at = out_.data() + pos_;
  std::copy_n(reinterpret_cast<const uint8_t*>(s.data()), n, at);
  // Overwrites whatever the buffer held: "ab" in width 5 is followed by three zeros.
  std::fill_n(at + n, width - n, uint8_t{0});
  pos_ += width;
}

std::string ByteReader::fixedText(std::size_t width) {
  if (!reserve(width)) return {};
  std::string s(reinterpret_cast<const char*>(in_.data() + pos_), width);
  pos_ += width;
  return s;
}

std::string ByteReader::zText(std::size_t width) {
  // Takes the full width before cutting at the NUL, so the next get starts after the field.
  std::string s = fixedText(width);
  std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

}  // namespace platform
