#include "platform/coding.h"

namespace platform {

void ByteWriter::fixedText(std::string_view s, std::size_t width) {
  if (!reserve(width)) return;
  std::size_t n = std::min(s.size(), width);
  for (std::size_t i = 0; i < width; ++i)
    out_[pos_ + i] = i < n ? static_cast<uint8_t>(s[i]) : 0;
  pos_ += width;
}

std::string ByteReader::fixedText(std::size_t width) {
  if (!reserve(width)) return {};
  std::string s(reinterpret_cast<const char*>(in_.data() + pos_), width);
  pos_ += width;
  return s;
}

std::string ByteReader::zText(std::size_t width) {
  std::string s = fixedText(width);
  std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

}  // namespace platform
