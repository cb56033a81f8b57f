// Small functions of the message library: numbers and words of strings,
// zero-terminated character buffers, MSGID serials, ASCII case, and
// directory and file tests over the directory search.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "msgbase/msgid_state.h"
#include "platform/clock.h"
#include "platform/file_system.h"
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

// The MSGID serials of one run: eight lower-case hexadecimal digits, the
// clock's serial above the last one of this run and, with the machine's
// record (useRecord), above the last one of every run on the machine;
// never the same value twice while the object lives. The program keeps
// one for the whole run (it is the library's only state across areas);
// the areas reach it through their Env.
class MsgidSerials {
 public:
  // The serial for a new MSGID at clock's time.
  Str255 next(platform::Clock& clock);
  // Waits, on clock, until the clock's serial has passed the last one
  // handed out, unless the machine's record holds every serial of the run.
  // Serials count hundredths of a second, and a run that writes messages
  // faster hands them out ahead of the clock: a run started right after it
  // would repeat them, and tossers drop a message whose MSGID they have
  // seen. Call it before the run ends; nothing when no serial was handed
  // out. Waits a minute at most (a longer lead comes from a clock set back).
  void waitPastLast(platform::Clock& clock);
  // The last serial handed out; 0: none yet.
  uint32_t last() const { return last_; }
  // The machine's record that serials are taken from from now on; without
  // one (nullptr) they come from the clock alone, and the run waits past
  // them before it ends (waitPastLast).
  void useRecord(std::unique_ptr<MsgidState> record) { record_ = std::move(record); }
  MsgidState* record() const { return record_.get(); }

 private:
  uint32_t last_ = 0;
  std::unique_ptr<MsgidState> record_;
};
// A-Z to a-z; every other byte unchanged.
uint8_t lowerAscii(uint8_t c);

// --- Directories and files ---------------------------------------------------

bool dirExists(platform::FileSystem& fs, std::string_view path);
// Whether a search for name itself finds an entry of any kind.
bool fileExists(platform::FileSystem& fs, std::string_view name);
bool deleteFile(platform::FileSystem& fs, std::string_view name);
// Creates one directory level (a trailing separator is dropped); true when
// it was made or already exists as a directory.
bool makeDir(platform::FileSystem& fs, std::string_view path);
// Creates every missing level of path; true when the whole path then exists
// as a directory.
bool makeDirPath(platform::FileSystem& fs, std::string_view path);
// The absolute path cut before its last separator; empty when it has none.
Str255 dirPart(platform::FileSystem& fs, std::string_view path);

// Whether c separates directories ("/", or "\" of paths copied from DOS).
inline bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace msgbase
