/*
 * Reads configuration lines, converts numbers to and from text, splits paths and opens text
 * inputs. The line readers (readStringKey, readBoolKey, readIntKey) are handed a key, a target and
 * one line, and leave the target alone when the line carries another key, so a caller can offer
 * the same line to several of them. They rest on the word functions, which work on views into the
 * caller's text and copy into a Str255 at the end. Number output goes through writeFixedText,
 * which tries integer arithmetic first and std::to_chars after it.
 */
#include "util/text_util.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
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
  // A key with no space after it gives an empty word, so readBoolKey and readIntKey leave their
  // target at its earlier value for such a line. "KILLTIC " with a trailing space does count as a
  // key, with an empty value.
  std::size_t sp = trimmed.find(' ');
  return sp == npos ? std::string_view() : trimmed.substr(0, sp);
}

bool sameKey(std::string_view word, std::string_view key) { return upperCase866(word) == upperCase866(key); }

}  // namespace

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
  // Single-word texts come back as that word, not empty; isYesValue has to allow for this.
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

namespace {

// The fixed form of number with the given decimals, as std::to_chars writes
// it (the exact binary value rounded to nearest, ties to even, "-" for a
// negative sign), worked out in integers where they hold the value; answers
// 0 where they do not.
std::size_t exactFixed(double number, int decimals, char (&out)[kFixedTextRoom]) {
  __extension__ typedef unsigned __int128 Wide;
  constexpr uint64_t kPowers[] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull,
                                  100000000000000000ull,
                                  1000000000000000000ull};
  // 10^18 is the largest power in the table, so 19 or more decimals are left to std::to_chars.
  if (decimals >= static_cast<int>(std::size(kPowers))) return 0;
  uint64_t bits = std::bit_cast<uint64_t>(number);
  int field = static_cast<int>(bits >> 52 & 0x7FF);
  if (field == 0x7FF) return 0;  // infinite or not a number
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;  // number = mantissa * 2^exponent
  // Normal numbers have an implied leading 1 bit that is not stored; subnormals (field 0) lack it
  // and keep the exponent -1074. For 1.5 the field is 1023, which gives mantissa 3 * 2^51 and
  // exponent -52.
  if (field != 0) mantissa |= uint64_t{1} << 52, exponent = field - 1075;
  const uint64_t scale = kPowers[decimals];
  // q = number * 10^decimals, rounded.
  Wide q = static_cast<Wide>(mantissa) * scale;  // below 2^113
  if (exponent > 0) {
    // The product is below 2^113, so a shift of up to 10 keeps it below 2^123 and inside the 128
    // bits. Larger numbers go to std::to_chars.
    if (exponent > 10) return 0;
    q <<= exponent;
  } else if (exponent < 0) {
    int shift = -exponent;
    // The shift can reach 1074, and shifting a 128-bit value by 128 or more is undefined, so tiny
    // numbers must be caught before the shifts below.
    if (shift >= 120) {
      q = 0;  // below half a unit of the last decimal
    } else {
      Wide rest = q & ((Wide{1} << shift) - 1);
      Wide half = Wide{1} << (shift - 1);
      q >>= shift;
      // Ties go to the even neighbour. 0.125 with two decimals is 12.5 units: q is 12, rest equals
      // half, 12 is even, and the text is 0.12. 0.375 is 37.5 units: 37 is odd, so it becomes 38
      // and the text is 0.38.
      if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }
  }
  Wide whole = q / scale;
  if (whole > UINT64_MAX) return 0;
  char* at = out;
  // The sign comes from the bit, not from a comparison with 0, so negative zero and negative
  // numbers that round to zero keep their "-", as with std::to_chars: -0.001 with two decimals
  // gives -0.00.
  if (bits >> 63 != 0) *at++ = '-';
  at = std::to_chars(at, out + kFixedTextRoom, static_cast<uint64_t>(whole)).ptr;
  if (decimals > 0) {
    *at++ = '.';
    uint64_t fraction = static_cast<uint64_t>(q % scale);
    // Filled from the right so that leading zeros of the fraction are written too: 1.05 with two
    // decimals has fraction 5 and gives "05".
    for (int i = decimals - 1; i >= 0; --i, fraction /= 10) at[i] = static_cast<char>('0' + fraction % 10);
    at += decimals;
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace

std::size_t writeFixedText(double number, int decimals, char (&out)[kFixedTextRoom]) {
  // Decimals beyond what a double carries add nothing.
  decimals = std::clamp(decimals, 0, 30);
  // A count of 0 means exactFixed declined the number, since any text it writes has at least one
  // digit. The buffer is then simply written again from its start.
  if (std::size_t n = exactFixed(number, decimals, out); n != 0) return n;
  auto res = std::to_chars(out, out + kFixedTextRoom, number, std::chars_format::fixed, decimals);
  if (res.ec == std::errc()) return static_cast<std::size_t>(res.ptr - out);
  // Not reached for any double; printf's form as the fallback.
  int n = std::snprintf(out, kFixedTextRoom, "%.*f", decimals, number);
  return n > 0 ? std::min(static_cast<std::size_t>(n), kFixedTextRoom - 1) : 0;
}

Str255 numberTextFmt(double number, int width, int decimals) {
  // Fields wider than a Str255 would be cut anyway.
  width = std::clamp(width, 0, 255);
  char buf[kFixedTextRoom];
  std::size_t len = writeFixedText(number, decimals, buf);
  // Alignment only adds spaces on the left; a number longer than width is kept whole.
  std::string text(static_cast<std::size_t>(width) > len ? static_cast<std::size_t>(width) - len : 0, ' ');
  text.append(buf, len);
  return Str255(text);
}

// *out is written on success only. A sign with no digits after it is refused, and so is a trailing
// space.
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
    // Tests whether the next step would pass kMin before taking it, because signed overflow is
    // undefined. Division truncates toward zero, which is the exact bound here: with value at
    // -922337203685477580 a digit 8 still passes and lands on kMin, while a digit 9 is refused.
    if (value < (kMin + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The smallest int64 has no positive counterpart, so 9223372036854775808 without a minus is
    // out of range.
    if (value == kMin) return false;
    value = -value;
  }
  *out = value;
  return true;
}

int16_t numberOrZero(std::string_view text) {
  int64_t v = 0;
  if (!parseNumber(text, &v)) return 0;
  // Checked before the cast, which would otherwise wrap: 40000 would turn into -25536 instead of
  // 0.
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) return 0;
  return static_cast<int16_t>(v);
}

int32_t numberOrZero32(std::string_view text) {
  int64_t v = 0;
  if (!parseNumber(text, &v)) return 0;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(v);
}

// Only the start of the line is looked at: a comment mark after leading spaces does not make the
// line a comment. An empty line counts as active.
bool isActiveLine(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] == ';' || line[0] == '#') return false;
  return !(line.size() >= 2 && line[0] == '\\' && line[1] == '\\');
}

// A quote anywhere in the line takes precedence: the value runs from it to the next quote, or to
// the end when there is none, so KEY "a b" c gives a b. Without quotes it is everything after the
// first space and the spaces following it, inner and trailing spaces included. A line with neither
// quote nor space is answered whole.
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

// Leading spaces are dropped first because lineValue would otherwise take the first of them for
// the end of the key.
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
  // For a line holding nothing but the key, dropFirstWord hands back the key itself; without this
  // comparison a key beginning with Y would read as yes.
  if (v.empty() || sameKey(v, key)) return false;
  // The first letter decides: "yes" and "Y" are true, while "1", "on" and an empty value are
  // false.
  return v[0] == 'Y' || v[0] == 'y';
}

void readIntKey(std::string_view key, int32_t& target, std::string_view line) {
  std::string_view s = skipSpaces(line);
  std::string_view w = keyBeforeSpace(s);
  // Once the key matches, the target is overwritten even when the value is no number: "KEY 12 x"
  // stores 0, not 12 and not the earlier value.
  if (!w.empty() && sameKey(w, key)) target = numberOrZero32(lineValue(s, 255));
}

Str255 fileNamePart(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return Str255(cut == npos ? path : path.substr(cut + 1));
}

// Cuts at the same separator as fileNamePart and keeps it, so the two parts joined give the path
// again: "a/b.txt" splits into "a/" and "b.txt". A bare file name has an empty directory.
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
// Shared by openTextFile and openTextFileIn, so that both refuse the same kinds of file.
constexpr platform::OpenOptions kTextInput{.mode = platform::OpenMode::kRead, .regularOnly = true};
}  // namespace

int openTextFile(platform::FileSystem& fs, std::string_view path, std::unique_ptr<platform::File>* out) {
  return fs.open(path, kTextInput, out);
}

void reportOpenError(int err, platform::FileSystem& fs, platform::Console& console, std::string_view path) {
  std::string line = kOpenErrorHeader;
  // The platform's error is first mapped to a DOS code, for which the path is needed as well.
  // Codes without a case leave the header standing alone on the line.
  switch (platform::dosErrorCode(err, fs, path)) {
    case 2: line += "\xE4\xA0\xA9\xAB \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD"; break;
    case 3: line += "\xAC\xA0\xE0\xE8\xE0\xE3\xE2 \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD"; break;
    case 4:
      line +=
          "\xE1\xAB\xA8\xE8\xAA\xAE\xAC \xAC\xAD\xAE\xA3\xAE \xAE\xE2\xAA\xE0\xEB\xE2\xEB\xE5 "
          "\xE4\xA0\xA9\xAB\xAE\xA2";
      break;
    case 5: line += "\xA7\xA0\xAA\xE0\xEB\xE2 \xA4\xAE\xE1\xE2\xE3\xAF"; break;
    case 12:
      line +=
          "\xAD\xA5\xAA\xAE\xE0\xE0\xA5\xAA\xE2\xAD\xEB\xA9 \xAA\xAE\xA4 \xA4\xAE\xE1\xE2\xE3\xAF\xA0 "
          "\xAA \xE4\xA0\xA9\xAB\xA0\xAC";
      break;
    default: break;
  }
  console.writeError(line + "\n");
}

bool tryOpenText(platform::FileSystem& fs, platform::Console& console, std::string_view path,
                 std::unique_ptr<platform::File>* out) {
  std::unique_ptr<platform::File> file;
  int err = openTextFile(fs, path, &file);
  if (err == 0) {
    // Without out the call just tests that the file opens; the local pointer closes it again on
    // return. On failure *out stays as it was.
    if (out != nullptr) *out = std::move(file);
    return true;
  }
  reportOpenError(err, fs, console, path);
  return false;
}

int openTextFileIn(platform::Directory& dir, std::string_view name, std::unique_ptr<platform::File>* out) {
  return dir.open(name, kTextInput, out);
}

int32_t fileSizeOf(platform::FileSystem& fs, std::string_view path) {
  std::vector<platform::DirEntry> entries;
  if (fs.findFiles(path, platform::kAttrAny, &entries) != 0 || entries.empty()) return 0;
  int64_t size = entries.front().size;
  // Capped before the cast, so that a file of 3 GB answers 2147483647 and not a negative size.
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
  // Six characters leave room for "~" and one digit within eight. "out/report.final.txt" becomes
  // "reportfinaltxt", then "report", and the first candidate is "out/report~1".
  plain.resize(std::min<std::size_t>(plain.size(), 6));
  for (int64_t i = 1;; ++i) {
    Str255 candidate = dir + plain + "~" + numberText(i).view();
    std::vector<platform::DirEntry> entries;
    // The pattern covers any extension, since callers get a base name to add their own to. A
    // search that fails or finds nothing accepts the candidate.
    int err = fs.findFiles((candidate + ".*").view(), platform::kAttrAny, &entries);
    if (err != 0 || entries.empty()) return candidate;
  }
}

}  // namespace util
