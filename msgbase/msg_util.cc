#include "msgbase/msg_util.h"

#include <array>
#include <climits>
#include <string>

#include "msgbase/byte_stream.h"
#include "platform/file_system.h"

namespace msgbase {

// --- Addresses ---------------------------------------------------------------

Str255 addrText4D(const platform::FidoAddr& a) {
  return addrText3D(a) + "." + intToText(a.point).view();
}

Str255 addrText3D(const platform::FidoAddr& a) {
  return intToText(a.zone) + ":" + intToText(a.net).view() + "/" + intToText(a.node).view();
}

Str255 addrText(const platform::FidoAddr& a) { return a.point != 0 ? addrText4D(a) : addrText3D(a); }

bool parseAddr(std::string_view text, platform::FidoAddr* addr) {
  std::string_view s = text;
  if (s.empty()) return false;
  if (s.front() == '/') s.remove_prefix(1);
  if (std::size_t at = s.find('@'); at != std::string_view::npos) s = s.substr(0, at);
  if (s.empty()) return false;
  for (char c : s)
    if (!(c == '-' || c == '.' || c == '/' || c == ':' || (c >= '0' && c <= '9'))) return false;
  bool colon = s.find(':') != std::string_view::npos;
  bool slash = s.find('/') != std::string_view::npos;
  if (colon) {
    if (slash) {
      addr->zone = textToInt(wordAt(1, s, ":/."));
      addr->net = textToInt(wordAt(2, s, ":/."));
      addr->node = textToInt(wordAt(3, s, ":/."));
      addr->point = textToInt(wordAt(4, s, ":/."));
    }
  } else if (slash) {
    addr->net = textToInt(wordAt(1, s, "/"));
    addr->node = textToInt(wordAt(2, s, "./"));
    addr->point = textToInt(wordAt(3, s, "./"));
  } else if (s.front() == '.') {
    addr->point = textToInt(s.substr(1));
  } else {
    addr->node = textToInt(wordAt(1, s, "."));
    addr->point = textToInt(wordAt(2, s, "."));
  }
  return true;
}

void clearAddr(platform::FidoAddr* a) { *a = platform::kZeroAddress; }

int32_t compareAddr(const platform::FidoAddr& a, const platform::FidoAddr& b) {
  const int16_t pa[] = {a.zone, a.net, a.node, a.point};
  const int16_t pb[] = {b.zone, b.net, b.node, b.point};
  for (int i = 0; i < 4; ++i) {
    if (pa[i] < pb[i]) return -1;
    if (pa[i] > pb[i]) return 1;
  }
  return 0;
}

// --- Numbers, words, character buffers ---------------------------------------

Str255 intToText(int32_t v) { return Str255(std::to_string(v)); }

namespace {

// Optional sign and at least one digit, after leading blanks, to the end.
// *wrapped is the value modulo 2^32; *fits tells whether it fits 32 bits.
bool scanDecimal(std::string_view s, uint32_t* wrapped, bool* fits) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  uint32_t v = 0;
  int64_t exact = 0;
  *fits = true;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    auto digit = static_cast<uint32_t>(s[i] - '0');
    v = v * 10 + digit;
    if (*fits) {
      exact = exact * 10 + digit;
      if (exact > static_cast<int64_t>(INT32_MAX) + 1) *fits = false;
    }
  }
  if (*fits && !negative && exact > INT32_MAX) *fits = false;
  *wrapped = negative ? 0u - v : v;
  return true;
}

}  // namespace

int16_t textToInt(std::string_view s) {
  uint32_t v = 0;
  bool fits = false;
  if (!scanDecimal(s, &v, &fits)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

bool parseInt32(std::string_view s, int32_t* out) {
  uint32_t v = 0;
  bool fits = false;
  if (!scanDecimal(s, &v, &fits) || !fits) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

Str255 wordAt(int n, std::string_view s, std::string_view separators) {
  auto isSep = [&](char c) { return separators.find(c) != std::string_view::npos; };
  std::size_t p = 0;
  int w = 0;
  while (w < n && p < s.size()) {
    while (p < s.size() && isSep(s[p])) ++p;
    if (p == s.size()) break;
    ++w;
    std::size_t start = p;
    while (p < s.size() && !isSep(s[p])) ++p;
    if (w == n) return Str255(s.substr(start, p - start));
  }
  return Str255();
}

void toCharBuf(const Str255& s, std::span<char> buf) {
  if (buf.empty()) return;
  std::size_t n = std::min(s.size(), buf.size() - 1);
  s.view().copy(buf.data(), n);
  buf[n] = '\0';
}

uint16_t charBufLen(std::span<const char> buf) {
  std::size_t n = 0;
  while (n < buf.size() && buf[n] != '\0') ++n;
  return static_cast<uint16_t>(std::min<std::size_t>(n, UINT16_MAX));
}

Str255 fromCharBuf(std::span<const char> buf) {
  return Str255(std::string_view(buf.data(), charBufLen(buf)));
}

void charBufAppend(std::span<char> buf, std::span<const char> tail) {
  if (buf.empty()) return;
  std::size_t at = charBufLen(buf);
  if (at >= buf.size()) at = buf.size() - 1;
  std::size_t n = std::min<std::size_t>(charBufLen(tail), buf.size() - 1 - at);
  for (std::size_t i = 0; i < n; ++i) buf[at + i] = tail[i];
  buf[at + n] = '\0';
}

uint16_t charBufCompare(std::span<const char> a, std::span<const char> b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char ca = i < a.size() ? a[i] : '\0';
    char cb = i < b.size() ? b[i] : '\0';
    if (ca != cb) return 1;
    if (ca == '\0') return 0;
  }
  return 0;
}

// --- Dates and times ---------------------------------------------------------

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

uint16_t word(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint32_t bits(int v) { return static_cast<uint32_t>(v); }
int16_t i16(int v) { return static_cast<int16_t>(v); }

}  // namespace

void nowDateTime(MsgDateTime* out) {
  platform::LocalTime t = libraryClock().now();
  out->year = i16(t.year);
  out->month = i16(t.month);
  out->day = i16(t.day);
  out->hour = i16(t.hour);
  out->minute = i16(t.minute);
  out->second = i16(t.second);
  out->hundredths = i16(t.hundredths);
}

MsgStamp packStamp(const MsgDateTime& d) {
  MsgStamp s;
  s.date = word((bits(d.year - 1980) << 9) | (bits(d.month) << 5) | (bits(d.day) & 0x1F));
  s.time = word((bits(d.hour) << 11) | ((bits(d.minute) & 0x3F) << 5) | (bits(d.second / 2) & 0x1F));
  return s;
}

void unpackStamp(MsgStamp s, MsgDateTime* d) {
  d->year = i16((s.date >> 9) + 1980);
  d->month = i16((s.date >> 5) & 0x0F);
  d->day = i16(s.date & 0x1F);
  d->hour = i16(s.time >> 11);
  d->minute = i16((s.time >> 5) & 0x3F);
  d->second = i16((s.time & 0x1F) * 2);
}

uint32_t packDosTime(const MsgDateTime& d) {
  uint32_t date = word((bits(d.year - 1980) << 9) | (bits(d.month) << 5) | bits(d.day));
  uint32_t time = word((bits(d.hour) << 11) | (bits(d.minute) << 5) | bits(d.second / 2));
  return (date << 16) | time;
}

void unpackDosTime(uint32_t t, MsgDateTime* d) {
  unpackStamp(MsgStamp{word(t >> 16), word(t)}, d);
}

int32_t julianDay(const MsgDateTime& d) {
  int64_t a = (14 - d.month) / 12;
  int64_t y = d.year + 4800 - a;
  int64_t m = d.month + 12 * a - 3;
  int64_t jd = d.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<int32_t>(jd);
}

void fromJulianDay(int32_t jd, int16_t* day, int16_t* month, int16_t* year) {
  int64_t a = static_cast<int64_t>(jd) + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  *day = static_cast<int16_t>(e - (153 * m + 2) / 5 + 1);
  *month = static_cast<int16_t>(m + 3 - 12 * (m / 10));
  *year = static_cast<int16_t>(100 * b + d - 4800 + m / 10);
}

int32_t toUnixTime(const MsgDateTime& d) {
  int64_t t = (static_cast<int64_t>(julianDay(d)) - 2440588) * 86400 + d.hour * 3600 + d.minute * 60 +
              d.second;
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}

void fromUnixTime(int32_t t, MsgDateTime* d) {
  // Floor division, so that times before 1970 keep a time of day in range.
  int32_t days = t / 86400;
  int32_t rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  fromJulianDay(days + 2440588, &d->day, &d->month, &d->year);
  d->hour = i16(rest / 3600);
  d->minute = i16(rest / 60 % 60);
  d->second = i16(rest % 60);
}

Str255 monthName(int month) {
  return month >= 1 && month <= 12 ? Str255(kMonthNames[static_cast<std::size_t>(month - 1)]) : Str255("???");
}

uint16_t monthNumber(std::string_view text) {
  if (text.size() != 3) return 0;
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < 3; ++k) {
      char c = text[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      char want = kMonthNames[i][k];
      if (want >= 'a' && want <= 'z') want = static_cast<char>(want - 'a' + 'A');
      if (c != want) same = false;
    }
    if (same) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

int twoDigitYear(int year) { return year >= 2000 ? year - 2000 : year - 1900; }

int fourDigitYear(int value) { return value <= 70 ? value + 2000 : value + 1900; }

// --- Identifiers and checksums -----------------------------------------------

namespace {

uint32_t& prevSerial() {
  static uint32_t prev = 0;
  return prev;
}

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

Str255 newMsgidSerial() {
  platform::LocalTime now = libraryClock().now();
  uint32_t t = (bits(now.year) + 10) * 355u * 86400u + bits(now.month) * 30u * 86400u +
               bits(now.day) * 86400u + bits(now.hour) * 3600u + bits(now.minute) * 60u +
               bits(now.second);
  uint32_t v = (t << 7) | (bits(now.hundredths) & 0x7F);
  // A clock that stands still or steps back (a change of local time) must
  // not repeat a serial: the values of one run only ever increase.
  uint32_t& prev = prevSerial();
  if (prev != 0 && v <= prev) v = prev + 1;
  prev = v;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 0xF];
  return Str255(s);
}

void resetMsgidSerial() { prevSerial() = 0; }

uint32_t crc32Update(uint8_t byte, uint32_t crc) { return (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]; }

uint8_t lowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

// --- Directories and files ---------------------------------------------------

bool dirExists(std::string_view path) {
  // The directory itself is asked, not a search of its entries: an empty
  // directory, or one that may not be listed, still exists.
  if (path.empty()) return false;
  platform::FileInfo info;
  return libraryFileSystem().stat(path, &info) == 0 && info.isDirectory;
}

bool fileExists(std::string_view name) {
  if (name.empty()) return false;
  std::unique_ptr<DirSearch> search = newDirSearch();
  bool found = search->findFirst(name, platform::kAttrAny);
  search->findClose();
  if (found) return true;
  // A directory that may not be listed still holds its files.
  platform::FileInfo info;
  return libraryFileSystem().stat(name, &info) == 0;
}

bool deleteFile(std::string_view name) { return libraryFileSystem().remove(name) == 0; }

bool makeDir(std::string_view path) {
  if (path.size() > 1 && isPathSeparator(path.back())) path.remove_suffix(1);
  if (!path.empty()) libraryFileSystem().makeDir(path);
  return true;
}

bool makeDirPath(std::string_view path) {
  std::string p;
  if (libraryFileSystem().fullPath(path, &p) != 0) p.assign(path);
  if (p.size() <= 1) return true;  // the root
  if (isPathSeparator(p.back())) p.pop_back();
  std::string prefix;
  for (char c : p) {
    if (isPathSeparator(c) && !prefix.empty()) makeDir(prefix);
    prefix += c;
  }
  makeDir(prefix);
  return true;
}

Str255 dirPart(std::string_view path) {
  std::string p;
  if (libraryFileSystem().fullPath(path, &p) != 0) p.assign(path);
  std::size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return Str255();
  return Str255(std::string_view(p).substr(0, cut));
}

}  // namespace msgbase
