#include "platform/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// Unicode code points of bytes 0x80..0xFF.
constexpr char16_t kCp866High[128] = {
    // 0x80..0xAF: А..Я, а..п
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D,
    0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554,
    0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553,
    0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C,
    0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116,
    0x00A4, 0x25A0, 0x00A0};

// Byte 0x98 (index 24) has no character in this set and is held as U+FFFD, which turns into "?"
// wherever the target set lacks it.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xFF: А..я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

}  // namespace

// Three bytes are enough because a char16_t ends at 0xFFFF; surrogates are not paired. For example
// 0x0410 gives 0xD0 0x90, and 0x2500 gives 0xE2 0x94 0x80.
void appendUtf8(std::string* out, char16_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char16_t cp866CodePoint(unsigned char b) { return b < 0x80 ? char16_t{b} : kCp866High[b - 0x80]; }

// The reverse of cp866CodePoint, by a linear search of the upper half: 0x0440 is found at index 96
// and gives byte 0xE0. When the set has no such character the result is false and *out keeps its
// value.
bool cp866FromUnicode(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out = static_cast<char>(cp);
    return true;
  }
  for (std::size_t i = 0; i < 128; ++i) {
    if (kCp866High[i] == cp) {
      *out = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

namespace {

bool isUtf8Name(std::string_view name) {
  // The copy supplies the terminating zero that strcasecmp needs and a string_view does not
  // promise.
  const std::string n(name);
  return strcasecmp(n.c_str(), "UTF-8") == 0 || strcasecmp(n.c_str(), "UTF8") == 0;
}

std::string utf8Of(char16_t cp) {
  std::string out;
  appendUtf8(&out, cp);
  return out;
}

// One conversion of iconv from UTF-8; closed with the object.
class Iconv {
 public:
  explicit Iconv(const std::string& to) : cd_(iconv_open(to.c_str(), "UTF-8")) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would hold the same descriptor and close it a second time.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The text in the target set; false when the set lacks a character of it.
  bool convert(const std::string& utf8, std::string* out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    // iconv takes a non-const pointer and moves it along, so it works on a copy.
    std::string in = utf8;
    char* src = in.data();
    std::size_t srcLeft = in.size();
    // Room for one character with its shift sequences; a result that does not fit makes iconv
    // fail, and so convert returns false.
    char buf[32];
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    // With no input, iconv writes whatever returns a stateful set to its initial state. Each
    // stored string is then complete in itself and can be joined to others in any order.
    if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    out->assign(buf, static_cast<std::size_t>(dst - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

// Every result is one ASCII character. The switch comes before the range test because 0x2500,
// 0x2550 and the vertical lines also lie within 0x2500..0x257F and would otherwise become "+".
std::string_view transliteration(char32_t cp) {
  switch (cp) {
    case 0x2500: return "-";  // ─
    case 0x2550: return "=";  // ═
    case 0x2502:              // │
    case 0x2551:              // ║
    case 0x2524:              // ┤
    case 0x2561:
    case 0x2562:
    case 0x2563:
    case 0x251C:  // ├
    case 0x255E:
    case 0x255F:
    case 0x2560: return "|";
    case 0x2591:  // shades and blocks
    case 0x2592:
    case 0x2593:
    case 0x2588:
    case 0x2584:
    case 0x258C:
    case 0x2590:
    case 0x2580:
    case 0x25A0: return "#";  // ■
    case 0x2219:              // ∙
    case 0x00B7: return ".";  // ·
    case 0x2116: return "N";  // №
    case 0x00A0: return " ";  // no-break space
    default: break;
  }
  // The other box drawing characters: corners, tees and crosses.
  if (cp >= 0x2500 && cp <= 0x257F) return "+";
  return "?";
}

ConsoleCharset::ConsoleCharset() : name_("UTF-8") {
  for (std::size_t i = 0; i < 128; ++i) {
    cp866_[i] = utf8Of(kCp866High[i]);
    cp1251_[i] = utf8Of(kCp1251High[i]);
  }
}

// For a name iconv does not know, returns false and leaves *out untouched, since the new set is
// built aside and moved in at the end.
bool ConsoleCharset::forName(std::string_view name, ConsoleCharset* out) {
  if (isUtf8Name(name)) {
    *out = ConsoleCharset();
    return true;
  }
  Iconv iconv{std::string(name)};
  if (!iconv.ok()) return false;
  ConsoleCharset set;
  set.name_ = std::string(name);
  auto fill = [&iconv](const char16_t(&unicode)[128], HighHalf* high) {
    for (std::size_t i = 0; i < 128; ++i) {
      std::string bytes;
      // An empty result counts as a failure too, so that no source byte vanishes from the output.
      // In ISO-8859-5, for example, 0x2554 is missing and becomes "+".
      if (!iconv.convert(utf8Of(unicode[i]), &bytes) || bytes.empty()) {
        if (!iconv.convert(std::string(transliteration(unicode[i])), &bytes)) bytes = "?";
      }
      (*high)[i] = bytes;
    }
  };
  fill(kCp866High, &set.cp866_);
  fill(kCp1251High, &set.cp1251_);
  *out = std::move(set);
  return true;
}

std::string ConsoleCharset::convert(std::string_view text, const HighHalf& high) {
  std::string out;
  // Only a first estimate: a box drawing character takes three bytes in UTF-8, and the string
  // grows as needed.
  out.reserve(text.size() * 2);
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative: without the cast they would pass the
    // test below as ASCII.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out += high[b - 0x80];
    }
  }
  return out;
}

std::string ConsoleCharset::fromCp866(std::string_view text) const { return convert(text, cp866_); }

std::string cp866ToUtf8(std::string_view text) {
  // Built on the first call and shared by later ones, so the tables are not filled for each text.
  static const ConsoleCharset utf8;
  return utf8.fromCp866(text);
}
std::string ConsoleCharset::fromCp1251(std::string_view text) const { return convert(text, cp1251_); }

std::string consoleCharsetName() {
  // The override is returned unchecked; whether iconv knows it shows only in forName.
  if (const char* forced = std::getenv("FENNICK_CHARSET"); forced != nullptr && *forced != '\0') return forced;
  // This sets the character type locale of the whole process from the environment; nl_langinfo
  // below reports on that locale.
  if (setlocale(LC_CTYPE, "") != nullptr) {
    const char* cs = nl_langinfo(CODESET);
    // The C and POSIX locales' set.
    if (cs == nullptr || *cs == '\0' || strcasecmp(cs, "ANSI_X3.4-1968") == 0 || strcasecmp(cs, "ASCII") == 0 ||
        strcasecmp(cs, "US-ASCII") == 0) {
      return "UTF-8";
    }
    return cs;
  }
  // The locale the environment names is not installed: go by what its name
  // says (the first of LC_ALL, LC_CTYPE and LANG that is set, as the C
  // library takes them: language_TERRITORY.charset@modifier).
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    // An empty variable counts as unset. The first one with a value decides, even when it names no
    // character set.
    if (value == nullptr || *value == '\0') continue;
    std::string_view locale(value);
    std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return "UTF-8";
    // For "ru_RU.KOI8-R@x" the dot is at 5 and the "@" at 12, so 6 characters are taken: "KOI8-R".
    // Without an "@" the count comes out huge and substr stops at the end of the text.
    return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
  }
  return "UTF-8";
}

}  // namespace platform
