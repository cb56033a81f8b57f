// Character sets of the console: code page 866 (the program's own text) and
// code page 1251 (console titles) to UTF-8, or to the set the locale speaks.
// Bytes below 0x80 pass unchanged.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a code page 866 byte.
char16_t cp866CodePoint(unsigned char b);
// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void appendUtf8(std::string* out, char16_t cp);

// The code page 866 byte of a Unicode code point; false when code page 866
// has no such character.
bool cp866FromUnicode(char32_t cp, char* out);

// The character set a console writes: each code page 866 and code page 1251
// character as the bytes of that set. A character the set lacks is
// transliterated where that is usual (box drawing to "-", "|", "+" and "=",
// blocks and shades to "#", "№" to "N"), else written as "?"; nothing is
// dropped. The set must keep ASCII as it is (every iconv set a locale uses
// does).
class ConsoleCharset {
 public:
  // UTF-8 (the default of a console).
  ConsoleCharset();
  // The set of an iconv name ("UTF-8", "KOI8-R", "CP1251", "CP866"); false,
  // leaving out unchanged, when iconv has no such set.
  static bool forName(std::string_view name, ConsoleCharset* out);

  const std::string& name() const { return name_; }
  std::string fromCp866(std::string_view text) const;
  std::string fromCp1251(std::string_view text) const;

 private:
  using HighHalf = std::array<std::string, 128>;  // bytes 0x80..0xFF
  static std::string convert(std::string_view text, const HighHalf& high);
  std::string name_;
  HighHalf cp866_;
  HighHalf cp1251_;
};

// Code page 866 text in UTF-8.
std::string cp866ToUtf8(std::string_view text);

// What is put in place of a character a set lacks: an ASCII look-alike
// where one is usual, else "?".
std::string_view transliteration(char32_t cp);

// The name of the console's character set: FENNICK_CHARSET when it is set
// and not empty; else the set of the environment's locale (LC_ALL, LC_CTYPE,
// LANG as the C library takes them), where the C and POSIX locales (what
// cron and systemd give) count as UTF-8, since ASCII cannot show the
// program's Russian lines and mail and journal readers expect UTF-8. When
// the named locale is not installed, the set its name gives after the dot.
// Sets the process's LC_CTYPE from the environment as a side effect.
std::string consoleCharsetName();

}  // namespace platform
