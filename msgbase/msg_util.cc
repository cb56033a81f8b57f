#include "msgbase/msg_util.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/dir_search.h"
#include "platform/file_system.h"

namespace msgbase {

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

int16_t textToInt16(std::string_view s) {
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

Str255 fromCharBuf(std::span<const char> buf) { return Str255(std::string_view(buf.data(), charBufLen(buf))); }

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

namespace {

uint32_t bits(int v) { return static_cast<uint32_t>(v); }

}  // namespace

// --- Identifiers and letters -------------------------------------------------

namespace {

constexpr int64_t kMaxSerialWaitMs = 60000;

// The serial of a moment: its seconds above seven bits of hundredths.
uint32_t serialAt(const platform::LocalTime& now) {
  uint32_t t = (bits(now.year) + 10) * 355u * 86400u + bits(now.month) * 30u * 86400u + bits(now.day) * 86400u +
               bits(now.hour) * 3600u + bits(now.minute) * 60u + bits(now.second);
  return (t << 7) | (bits(now.hundredths) & 0x7F);
}

}  // namespace

void MsgidSerials::waitPastLast(platform::Clock& clock) {
  if (last_ == 0) return;
  // Serials on the machine's record need no wait: the next run reads them.
  if (record_ != nullptr && record_->recordsAll()) return;
  const uint32_t last = last_;
  const uint32_t now = serialAt(clock.now());
  if (now > last) return;
  // Seconds ahead, then hundredths (the low bits may stand above 99 after
  // a run of increments: those are hundredths past the second too).
  const int64_t ms = (static_cast<int64_t>(last >> 7) - static_cast<int64_t>(now >> 7)) * 1000 +
                     (static_cast<int64_t>(last & 0x7F) - static_cast<int64_t>(now & 0x7F)) * 10 + 10;
  // A lead longer than a minute is no run's: the clock was set back.
  clock.sleepMs(static_cast<int>(std::min<int64_t>(ms, kMaxSerialWaitMs)));
}

Str255 MsgidSerials::next(platform::Clock& clock) {
  // A clock that stands still or steps back (a change of local time) must
  // not repeat a serial: the values of one run only ever increase. The
  // machine's record, when there is one, lifts the value above every run's.
  uint32_t& prev = last_;
  uint32_t v = serialAfter(serialAt(clock.now()), prev);
  if (record_ != nullptr) record_->next(v, &v);
  prev = v;
  return Str255(MsgidState::serialText(v));
}

uint8_t lowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

// --- Directories and files ---------------------------------------------------

bool dirExists(platform::FileSystem& fs, std::string_view path) {
  // The directory itself is asked, not a search of its entries: an empty
  // directory, or one that may not be listed, still exists.
  if (path.empty()) return false;
  platform::FileInfo info;
  return fs.stat(path, &info) == 0 && info.isDirectory;
}

bool fileExists(platform::FileSystem& fs, std::string_view name) {
  if (name.empty()) return false;
  platform::DirSearch search(fs);
  bool found = search.findFirst(name, platform::kAttrAny);
  search.findClose();
  if (found) return true;
  // A directory that may not be listed still holds its files.
  platform::FileInfo info;
  return fs.stat(name, &info) == 0;
}

bool deleteFile(platform::FileSystem& fs, std::string_view name) { return fs.remove(name) == 0; }

bool makeDir(platform::FileSystem& fs, std::string_view path) {
  if (path.size() > 1 && isPathSeparator(path.back())) path.remove_suffix(1);
  if (path.empty()) return false;
  int err = fs.makeDir(path);
  if (err == 0) return true;
  // A level that is there already is what was asked for, when it is a
  // directory; a file of that name is not.
  platform::FileInfo info;
  return err == EEXIST && fs.stat(path, &info) == 0 && info.isDirectory;
}

bool makeDirPath(platform::FileSystem& fs, std::string_view path) {
  std::string p;
  if (fs.fullPath(path, &p) != 0) p.assign(path);
  if (p.size() <= 1) return true;  // the root
  if (isPathSeparator(p.back())) p.pop_back();
  // Every level is tried, so that the outcome is decided by the last one:
  // an upper level that may not be made (it exists but cannot be created
  // over) does not stop the levels below it.
  std::string prefix;
  for (char c : p) {
    if (isPathSeparator(c) && !prefix.empty() && !isPathSeparator(prefix.back())) makeDir(fs, prefix);
    prefix += c;
  }
  return makeDir(fs, prefix);
}

Str255 dirPart(platform::FileSystem& fs, std::string_view path) {
  std::string p;
  if (fs.fullPath(path, &p) != 0) p.assign(path);
  std::size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) return Str255();
  return Str255(std::string_view(p).substr(0, cut));
}

}  // namespace msgbase
