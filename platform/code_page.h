// Code page 866 text to code page 1251 text fit for a console title:
// Cyrillic letters move to their 1251 codes, line drawing becomes spaces or
// plain ASCII lines. The length stays the same.
#pragma once

#include <string_view>

#include "platform/str_n.h"

namespace platform {

unsigned char toTitleByte(unsigned char b);
platform::Str255 toTitleText(std::string_view text);

}  // namespace platform
