// Character sets of the console: code page 866 (the program's own text) and
// code page 1251 (console titles) to UTF-8, for terminals whose locale
// speaks UTF-8. Bytes below 0x80 pass unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string cp866ToUtf8(std::string_view text);
// The Unicode code point of a code page 866 byte.
char16_t cp866CodePoint(unsigned char b);
// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void appendUtf8(std::string* out, char16_t cp);
std::string cp1251ToUtf8(std::string_view text);

// The code page 866 byte of a Unicode code point; false when code page 866
// has no such character.
bool cp866FromUnicode(char32_t cp, char* out);

// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) uses UTF-8;
// when the named locale is not installed, whether its name says UTF-8.
// Sets the process's LC_CTYPE from the environment as a side effect.
bool localeIsUtf8();

}  // namespace platform
