#include "util/text_util.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace util {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::string_view skipSpaces(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

// The key word of a yes/no or numeric line: the text before the first space
// of the left-trimmed line, empty when the line holds no space.
std::string_view keyBeforeSpace(std::string_view trimmed) {
  std::size_t sp = trimmed.find(' ');
  return sp == npos ? std::string_view() : trimmed.substr(0, sp);
}

bool sameKey(std::string_view word, std::string_view key) {
  return upperCase866(word) == upperCase866(key);
}

}  // namespace

char upperChar866(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b >= 0xA0 && b <= 0xAF) return static_cast<char>(b - 0x20);
  if (b >= 0xE0 && b <= 0xEF) return static_cast<char>(b - 0x50);
  return c;
}

Str255 upperCase866(std::string_view text) {
  std::array<char, Str255::kMaxLen> buf;
  const std::size_t n = std::min(text.size(), buf.size());
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buf.begin(), upperChar866);
  return Str255(std::string_view(buf.data(), n));
}

void trimLeft(Str255& text) { text = Str255(skipSpaces(text.view())); }

std::string_view firstWordView(std::string_view text) {
  std::string_view s = skipSpaces(text);
  return s.substr(0, s.find(' '));
}

std::string_view dropFirstWordView(std::string_view text) {
  std::string_view s = skipSpaces(text);
  std::size_t sp = s.find(' ');
  if (sp == npos) return s;
  return skipSpaces(s.substr(sp + 1));
}

Str255 firstWord(std::string_view text) { return Str255(firstWordView(text)); }

Str255 dropFirstWord(std::string_view text) { return Str255(dropFirstWordView(text)); }

Str255 reverseText(std::string_view text) {
  Str255 cut(text);
  return Str255(std::string(cut.str().rbegin(), cut.str().rend()));
}

Str255 padZeros(std::string_view text, int width) {
  std::string s(text);
  if (width > 0 && s.size() < static_cast<std::size_t>(width)) {
    s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  }
  return Str255(s);
}

Str255 numberText(int64_t number) { return Str255(std::to_string(number)); }

Str255 numberTextFmt(double number, int width, int decimals) {
  // Fields wider than a Str255 would be cut anyway; decimals beyond what a
  // double carries add nothing.
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  // The largest double has 309 digits, then the point and the decimals.
  char buf[400];
  std::size_t len = 0;
  auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, decimals);
  if (res.ec == std::errc()) {
    len = static_cast<std::size_t>(res.ptr - buf);
  } else {  // not reached for any double; printf's form as the fallback
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, number);
    len = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof buf - 1) : 0;
  }
  std::string text(static_cast<std::size_t>(width) > len ? static_cast<std::size_t>(width) - len : 0, ' ');
  text.append(buf, len);
  return Str255(text);
}

bool parseNumber(std::string_view text, int64_t* out) {
  std::string_view s = skipSpaces(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  // Accumulated as a negative value so that the smallest int64 fits.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    if (value < (kMin + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return false;
    value = -value;
  }
  *out = value;
  return true;
}

int16_t numberOrZero(std::string_view text) {
  int64_t v = 0;
  if (!parseNumber(text, &v)) return 0;
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) return 0;
  return static_cast<int16_t>(v);
}

int32_t numberOrZero32(std::string_view text) {
  int64_t v = 0;
  if (!parseNumber(text, &v)) return 0;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(v);
}

bool isActiveLine(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] == ';' || line[0] == '#') return false;
  return !(line.size() >= 2 && line[0] == '\\' && line[1] == '\\');
}

Str255 lineValue(std::string_view line, std::size_t maxLength) {
  std::string_view s = line;
  std::size_t quote = s.find('"');
  if (quote != npos) {
    s.remove_prefix(quote + 1);
  } else {
    std::size_t sp = s.find(' ');
    if (sp != npos) s = skipSpaces(s.substr(sp + 1));
  }
  s = s.substr(0, s.find('"'));
  return Str255(s.substr(0, maxLength));
}

void readStringKey(std::string_view key, Str255& target, std::size_t maxLength, std::string_view line) {
  std::string_view s = skipSpaces(line);
  if (sameKey(firstWord(s), key)) target = lineValue(s, maxLength);
}

void readBoolKey(std::string_view key, bool& target, std::string_view line) {
  std::string_view s = skipSpaces(line);
  std::string_view w = keyBeforeSpace(s);
  if (!w.empty() && sameKey(w, key)) target = isYesValue(key, s);
}

bool isYesValue(std::string_view key, std::string_view line) {
  Str255 v = dropFirstWord(line);
  if (v.empty() || sameKey(v, key)) return false;
  return v[0] == 'Y' || v[0] == 'y';
}

void readIntKey(std::string_view key, int32_t& target, std::string_view line) {
  std::string_view s = skipSpaces(line);
  std::string_view w = keyBeforeSpace(s);
  if (!w.empty() && sameKey(w, key)) target = numberOrZero32(lineValue(s, 255));
}

Str255 fileNamePart(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return Str255(cut == npos ? path : path.substr(cut + 1));
}

Str255 pathDirPart(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return Str255(cut == npos ? std::string_view() : path.substr(0, cut + 1));
}

Str255 errorText(int code, std::string_view name) {
  std::string n(name);
  switch (code) {
    case 0: return "allright";
    case 2: return Str255("File " + n + " not found");
    case 3: return Str255("Path to file " + n + " not found");
    case 5: return Str255("Access to file " + n + " denied");
    case 6: return "Invalid handle";
    case 8: return "Not enough memory";
    case 10: return "Invalid environment";
    case 11: return "Invalid format";
    case 18: return "No more files";
    default: return "Unknown error... =)";
  }
}

namespace {
constexpr platform::OpenOptions kTextInput{.mode = platform::OpenMode::kRead, .regularOnly = true};
}  // namespace

int openTextFile(platform::FileSystem& fs, std::string_view path, std::unique_ptr<platform::File>* out) {
  return fs.open(path, kTextInput, out);
}

namespace {

// The console line of tryOpenText for a failed open (err) of path.
void reportOpenError(int err, platform::FileSystem& fs, platform::Console& console, std::string_view path) {
  std::string line = kOpenErrorHeader;
  switch (platform::dosErrorCode(err, fs, path)) {
    case 2: line += "\xE4\xA0\xA9\xAB \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD"; break;
    case 3: line += "\xAC\xA0\xE0\xE8\xE0\xE3\xE2 \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD"; break;
    case 4:
      line += "\xE1\xAB\xA8\xE8\xAA\xAE\xAC \xAC\xAD\xAE\xA3\xAE \xAE\xE2\xAA\xE0\xEB\xE2\xEB\xE5 "
              "\xE4\xA0\xA9\xAB\xAE\xA2";
      break;
    case 5: line += "\xA7\xA0\xAA\xE0\xEB\xE2 \xA4\xAE\xE1\xE2\xE3\xAF"; break;
    case 12:
      line += "\xAD\xA5\xAA\xAE\xE0\xE0\xA5\xAA\xE2\xAD\xEB\xA9 \xAA\xAE\xA4 \xA4\xAE\xE1\xE2\xE3\xAF\xA0 "
              "\xAA \xE4\xA0\xA9\xAB\xA0\xAC";
      break;
    default: break;
  }
  console.writeError(line + "\n");
}

}  // namespace

bool tryOpenText(platform::FileSystem& fs, platform::Console& console, std::string_view path,
                 std::unique_ptr<platform::File>* out) {
  std::unique_ptr<platform::File> file;
  int err = openTextFile(fs, path, &file);
  if (err == 0) {
    if (out != nullptr) *out = std::move(file);
    return true;
  }
  reportOpenError(err, fs, console, path);
  return false;
}

bool tryOpenText(platform::Directory& dir, std::string_view name, platform::FileSystem& fs,
                 platform::Console& console, std::string_view path, std::unique_ptr<platform::File>* out) {
  int err = dir.open(name, kTextInput, out);
  if (err == 0) return true;
  reportOpenError(err, fs, console, path);
  return false;
}

int32_t fileSizeOf(platform::FileSystem& fs, std::string_view path) {
  std::vector<platform::DirEntry> entries;
  if (fs.findFiles(path, platform::kAttrAny, &entries) != 0 || entries.empty()) return 0;
  int64_t size = entries.front().size;
  if (size > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(size);
}

Str255 shortBaseName(platform::FileSystem& fs, std::string_view path) {
  Str255 name = fileNamePart(path);
  Str255 dir = pathDirPart(path);
  if (name.view().find('.') == npos && name.size() <= 8) return dir + name.view();
  std::string plain;
  for (char c : name.view())
    if (c != '.') plain += c;
  plain.resize(std::min<std::size_t>(plain.size(), 6));
  for (int64_t i = 1;; ++i) {
    Str255 candidate = dir + plain + "~" + numberText(i).view();
    std::vector<platform::DirEntry> entries;
    int err = fs.findFiles((candidate + ".*").view(), platform::kAttrAny, &entries);
    if (err != 0 || entries.empty()) return candidate;
  }
}

}  // namespace util
