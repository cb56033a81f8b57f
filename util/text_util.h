// The program's line syntax and small text operations: what counts as a
// word, a comment, a value, a yes and a number. Text is code page 866;
// "space" is 0x20 only (a tab is an ordinary character). Results longer
// than 255 characters are cut at 255 (Str255).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/str_n.h"

namespace util {

using platform::Str255;

// The capital of every byte: Latin a-z and the Cyrillic small letters of
// code page 866 to capitals; every other byte (the letter 0xF1 included)
// stays. The one table of the code page's letter case.
inline constexpr std::array<uint8_t, 256> kUpper866 = [] {
  std::array<uint8_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) {
    std::size_t c = b;
    if ((b >= 'a' && b <= 'z') || (b >= 0xA0 && b <= 0xAF)) c = b - 0x20;
    if (b >= 0xE0 && b <= 0xEF) c = b - 0x50;
    t[b] = static_cast<uint8_t>(c);
  }
  return t;
}();
constexpr char upperChar866(char c) { return static_cast<char>(kUpper866[static_cast<uint8_t>(c)]); }
Str255 upperCase866(std::string_view text);
void trimLeft(Str255& text);
// The first word after leading spaces.
Str255 firstWord(std::string_view text);
// Drops leading spaces, the first word and the spaces after it; a text of a
// single word is answered unchanged (that word), an empty text empty.
Str255 dropFirstWord(std::string_view text);
// firstWord and dropFirstWord as views into text: no copy, and no cut at 255.
std::string_view firstWordView(std::string_view text);
std::string_view dropFirstWordView(std::string_view text);
Str255 reverseText(std::string_view text);
Str255 padZeros(std::string_view text, int width);
Str255 numberText(int64_t number);
// Fixed decimals, rounded to nearest, right-aligned in at least width.
Str255 numberTextFmt(double number, int width, int decimals);
// numberTextFmt's digits without the alignment, written into out; answers
// their count. Decimals are kept between 0 and 30.
inline constexpr std::size_t kFixedTextRoom = 400;  // the largest double has 309 digits
std::size_t writeFixedText(double number, int decimals, char (&out)[kFixedTextRoom]);

// The one number rule: optional leading spaces, optional sign, decimal
// digits and nothing after them. Answers false for any other text.
bool parseNumber(std::string_view text, int64_t* out);
// 16-bit signed value of the text, 0 when it is not a number (or out of range).
int16_t numberOrZero(std::string_view text);
// 32-bit signed value, 0 when it is not a number (or out of range).
int32_t numberOrZero32(std::string_view text);

// Configuration lines.
bool isActiveLine(std::string_view line);
Str255 lineValue(std::string_view line, std::size_t maxLength);
void readStringKey(std::string_view key, Str255& target, std::size_t maxLength, std::string_view line);
void readBoolKey(std::string_view key, bool& target, std::string_view line);
bool isYesValue(std::string_view key, std::string_view line);
void readIntKey(std::string_view key, int32_t& target, std::string_view line);

// Files (paths use "/"; "\" counts as a separator too).
Str255 fileNamePart(std::string_view path);
Str255 pathDirPart(std::string_view path);
Str255 errorText(int code, std::string_view name);

// Opens a text input (configuration, include, template, ticket) for
// reading. Only a regular file opens: a device or a FIFO, which a run would
// read without end or wait on for ever, answers EPERM, a directory EISDIR.
int openTextFile(platform::FileSystem& fs, std::string_view path, std::unique_ptr<platform::File>* out);

// "Ошибка при открытии файла: ", the console line of a text file that would not open.
inline constexpr const char* kOpenErrorHeader =
    "\x8E\xE8\xA8\xA1\xAA\xA0 \xAF\xE0\xA8 \xAE\xE2\xAA\xE0\xEB\xE2\xA8\xA8 \xE4\xA0\xA9\xAB\xA0: ";
// Opens a text file for reading (openTextFile). On failure writes kOpenErrorHeader and the
// reason (for DOS codes 2, 3, 4, 5 and 12) as one console line, not to the
// log, and answers false. The opened file goes to *out when out is given.
bool tryOpenText(platform::FileSystem& fs, platform::Console& console, std::string_view path,
                 std::unique_ptr<platform::File>* out = nullptr);
// As openTextFile for the file `name` of an open directory. A file *out
// holds may be reused.
int openTextFileIn(platform::Directory& dir, std::string_view name, std::unique_ptr<platform::File>* out);
// The console line of tryOpenText for a text file at path that failed to
// open with err.
void reportOpenError(int err, platform::FileSystem& fs, platform::Console& console, std::string_view path);
// Size of the first directory entry matching path; 0 when none does, sizes
// beyond the 32-bit range answer its maximum.
int32_t fileSizeOf(platform::FileSystem& fs, std::string_view path);
// A base name (directory kept, no extension) of at most eight characters
// that no file of the directory uses: the name itself when it is short and
// has no ".", else its first six characters without dots + "~" + 1, 2, ...
Str255 shortBaseName(platform::FileSystem& fs, std::string_view path);

}  // namespace util
