// Small functions of the message library: numbers and words of strings,
// zero-terminated character buffers, MSGID serials, ASCII case, and
// directory and file tests over the directory search.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/str_n.h"

namespace msgbase {

using platform::Str255;

// --- Numbers, words, character buffers ---------------------------------------

Str255 intToText(int32_t v);
// Decimal after leading blanks; not a number gives 0; the low 16 bits of a
// larger value.
int16_t textToInt16(std::string_view s);
// Decimal after leading blanks into *out; false when the text is not a
// number or does not fit 32 bits.
bool parseInt32(std::string_view s, int32_t* out);
// The n-th (1 upward) maximal run of characters not in separators; empty
// when there are fewer than n.
Str255 wordAt(int n, std::string_view s, std::string_view separators);

// Zero-terminated buffers, always bounded by the span: nothing is read or
// written outside it, and a written buffer always holds a NUL.
void toCharBuf(const Str255& s, std::span<char> buf);  // cuts to buf.size() - 1
Str255 fromCharBuf(std::span<const char> buf);         // up to the NUL, at most 255
uint16_t charBufLen(std::span<const char> buf);
void charBufAppend(std::span<char> buf, std::span<const char> tail);
// Compares at most n characters, stopping at a NUL; 0 when equal.
uint16_t charBufCompare(std::span<const char> a, std::span<const char> b, std::size_t n);

// --- Identifiers and letters -------------------------------------------------

// Eight lower-case hexadecimal digits: the clock's serial, above the last
// one of this run and, with the machine's record (msgidState()), above the
// last one of every run on the machine; never the same value twice in one
// run.
Str255 newMsgidSerial();
// Waits, on the library's clock, until the clock's serial has passed the
// last one handed out, unless the machine's record holds every serial of
// the run. Serials count hundredths of a second, and a run that writes
// messages faster hands them out ahead of the clock: a run started right
// after it would repeat them, and tossers drop a message whose MSGID they
// have seen. Call it before the run ends; nothing before the providers are
// installed or a serial was handed out. Waits a minute at most (a longer
// lead comes from a clock set back).
void waitPastLastMsgidSerial();
// A-Z to a-z; every other byte unchanged.
uint8_t lowerAscii(uint8_t c);

// --- Directories and files ---------------------------------------------------

bool dirExists(std::string_view path);
// Whether a search for name itself finds an entry of any kind.
bool fileExists(std::string_view name);
bool deleteFile(std::string_view name);
// Creates one directory level (a trailing separator is dropped); true when
// it was made or already exists as a directory.
bool makeDir(std::string_view path);
// Creates every missing level of path; true when the whole path then exists
// as a directory.
bool makeDirPath(std::string_view path);
// The absolute path cut before its last separator; empty when it has none.
Str255 dirPart(std::string_view path);

// Whether c separates directories ("/", or "\" of paths copied from DOS).
inline bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace msgbase
