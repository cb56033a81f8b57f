/*
 * Translates code page 866 text to title text byte by byte, with the exceptions tested before the
 * ranges that contain them.
 */
#include "platform/code_page.h"

namespace platform {

unsigned char toTitleByte(unsigned char b) {
  if (b == 0xC4) return '-';
  if (b == 0xB3 || b == 0xB4 || b == 0xC3) return '|';
  // Must follow the line-drawing tests above: 0xC4 and 0xB3 lie in this range and would become
  // spaces.
  if (b >= 0xB0 && b <= 0xDF) return ' ';
  if (b == 0xFE) return ' ';
  if (b == 0xF0) return 0xA8;
  if (b == 0xF1) return 0xB8;
  if (b >= 0xE0 && b <= 0xEF) return static_cast<unsigned char>(b + 0x10);
  if (b >= 0x80 && b <= 0xAF) return static_cast<unsigned char>(b + 0x40);
  return b;
}

platform::Str255 toTitleText(std::string_view text) {
  platform::Str255 out;
  for (char c : text) out += static_cast<char>(toTitleByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace platform
