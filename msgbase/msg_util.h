// Small functions of the message library: FidoNet address text, numbers and
// words, the date and time forms of message headers, MSGID serials, the
// CRC-32 step, and directory and file tests over the directory search.
// None keeps state except the serial generator.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace msgbase {

using platform::Str255;

// --- Addresses ---------------------------------------------------------------

Str255 addrText4D(const platform::FidoAddr& a);  // zone:net/node.point
Str255 addrText3D(const platform::FidoAddr& a);  // zone:net/node
Str255 addrText(const platform::FidoAddr& a);    // 4D when the point is not 0, else 3D
// Accepts zone:net/node[.point][@domain], net/node[.point], node[.point] and
// .point; parts the text does not give keep their values (see the .cc). False
// for an empty text or one with characters other than digits and "-.:/"
// (before any "@"); addr is then unchanged.
bool parseAddr(std::string_view text, platform::FidoAddr* addr);
void clearAddr(platform::FidoAddr* a);
// -1, 0 or 1, by zone, net, node, point.
int32_t compareAddr(const platform::FidoAddr& a, const platform::FidoAddr& b);

// --- Numbers, words, character buffers ---------------------------------------

Str255 intToText(int32_t v);
// Decimal after leading blanks; not a number gives 0; the low 16 bits of a
// larger value.
int16_t textToInt(std::string_view s);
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

// --- Dates and times ---------------------------------------------------------

struct MsgDateTime {
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int16_t hundredths = 0;
  int16_t day = 1;
  int16_t month = 1;
  int16_t year = 1980;  // four digits
  friend bool operator==(const MsgDateTime&, const MsgDateTime&) = default;
};

// The packed date of message headers: stored as the DOS date word, then the
// DOS time word (read as a 32-bit little-endian number the date is the low
// half; the reverse of a DOS file time).
struct MsgStamp {
  uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 second / 2
  friend bool operator==(const MsgStamp&, const MsgStamp&) = default;
};

// The library clock (installStreamProviders): date, time and hundredths.
void nowDateTime(MsgDateTime* out);
// Minute, second / 2 and day are masked to their widths.
MsgStamp packStamp(const MsgDateTime& d);
// Fills date and time; seconds come out even; hundredths are left as they were.
void unpackStamp(MsgStamp s, MsgDateTime* d);
// DOS file time (time word low, date word high), without masking.
uint32_t packDosTime(const MsgDateTime& d);
void unpackDosTime(uint32_t t, MsgDateTime* d);
// Julian day number of the Gregorian date; 1970-01-01 gives 2440588.
int32_t julianDay(const MsgDateTime& d);
void fromJulianDay(int32_t jd, int16_t* day, int16_t* month, int16_t* year);
// Seconds since 1970-01-01 00:00 of the local date and time as they stand.
int32_t toUnixTime(const MsgDateTime& d);
void fromUnixTime(int32_t t, MsgDateTime* d);
Str255 monthName(int month);            // "Jan".."Dec", "???" otherwise
uint16_t monthNumber(std::string_view text);  // whole text, any case; 0 when none
int twoDigitYear(int year);
int fourDigitYear(int value);

// --- Identifiers and checksums -----------------------------------------------

// Eight lower-case hexadecimal digits from the clock; never the same value
// twice in one run.
Str255 newMsgidSerial();
// For tests: forget the last serial handed out.
void resetMsgidSerial();
uint32_t crc32Update(uint8_t byte, uint32_t crc);
// A-Z to a-z; every other byte unchanged.
uint8_t lowerAscii(uint8_t c);

// --- Directories and files ---------------------------------------------------

bool dirExists(std::string_view path);
// Whether a search for name itself finds an entry of any kind.
bool fileExists(std::string_view name);
bool deleteFile(std::string_view name);
// Creates one directory level; failures ignored; always true.
bool makeDir(std::string_view path);
// Creates every missing level of path; failures ignored; always true.
bool makeDirPath(std::string_view path);
// The absolute path cut before its last separator; empty when it has none.
Str255 dirPart(std::string_view path);

// Whether c separates directories ("/", or "\" of paths copied from DOS).
inline bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace msgbase
