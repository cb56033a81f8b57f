#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

TEST(Charset, Cp866ToUtf8) {
  EXPECT_EQ("abc\r\n", cp866ToUtf8("abc\r\n"));
  EXPECT_EQ("Аая", cp866ToUtf8("\x80\xA0\xEF"));
  EXPECT_EQ("─│■∙Ёё", cp866ToUtf8("\xC4\xB3\xFE\xF9\xF0\xF1"));
}

TEST(Charset, Cp1251ToUtf8) {
  const ConsoleCharset utf8;
  EXPECT_EQ("Привет", utf8.fromCp1251("\xCF\xF0\xE8\xE2\xE5\xF2"));
  EXPECT_EQ("Ёё", utf8.fromCp1251("\xA8\xB8"));
}

TEST(Charset, Cp866FromUnicodeIsTheInverse) {
  // Every byte's code point maps back to that byte.
  for (int b = 0; b < 256; ++b) {
    std::string utf8 = cp866ToUtf8(std::string(1, static_cast<char>(b)));
    char32_t cp = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() > 1) {
      // The lead byte of an n-byte sequence keeps its payload below n + 1 marker bits, so the mask
      // is 0x1F for two bytes and 0x0F for three. Each following byte adds six bits.
      cp &= 0x7Fu >> utf8.size();
      for (std::size_t i = 1; i < utf8.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
    }
    char out = 0;
    ASSERT_TRUE(cp866FromUnicode(cp, &out)) << b;
    EXPECT_EQ(static_cast<unsigned char>(out), b);
  }
  char out = 0;
  EXPECT_FALSE(cp866FromUnicode(U'\u20AC', &out));  // euro sign
  EXPECT_FALSE(cp866FromUnicode(U'\u00FC', &out));  // u with diaeresis
}

// The bytes a console writes for code page 866 text: "Привет", "─", "№",
// "■", "√", "Є", " " and "║┌".
TEST(ConsoleCharsetTest, EachSetGetsItsBytesOrALookAlike) {
  const std::string text = "\x8F\xE0\xA8\xA2\xA5\xE2 \xC4\xFC\xFE\xFB\xF2 \xBA\xDA";
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8", "Привет ─№■√Є ║┌"},
      {"utf8", "Привет ─№■√Є ║┌"},
      {"CP866", text},
      // KOI8-R has the box drawing, but no № and no Є.
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4 \x80N\x94\x96? \xA1\x82"},
      // Code page 1251 has no box drawing, no ■ and no √.
      {"CP1251", "\xCF\xF0\xE8\xE2\xE5\xF2 -\xB9#?\xAA |+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCharset set;
    ASSERT_TRUE(ConsoleCharset::forName(c.name, &set));
    EXPECT_EQ(set.fromCp866(text), c.expected);
    EXPECT_EQ(set.fromCp866("abc\r\n\t\x1B"), "abc\r\n\t\x1B");  // ASCII passes as it is
  }
  ConsoleCharset koi;
  ASSERT_TRUE(ConsoleCharset::forName("KOI8-R", &koi));
  EXPECT_EQ(koi.fromCp1251("\xCF\xF0\xE8\xE2\xE5\xF2"), "\xF0\xD2\xC9\xD7\xC5\xD4");  // a title
}

TEST(ConsoleCharsetTest, AnUnknownSetIsRefused) {
  ConsoleCharset set;
  EXPECT_FALSE(ConsoleCharset::forName("NO-SUCH-SET", &set));
  EXPECT_EQ(set.name(), "UTF-8");
  EXPECT_EQ(set.fromCp866("\x80"), "А");
}

TEST(ConsoleCharsetTest, TransliterationOfWhatIsUsual) {
  EXPECT_EQ(transliteration(U'\u2500'), "-");
  EXPECT_EQ(transliteration(U'\u2550'), "=");
  EXPECT_EQ(transliteration(U'\u2502'), "|");
  EXPECT_EQ(transliteration(U'\u256C'), "+");
  EXPECT_EQ(transliteration(U'\u2593'), "#");
  EXPECT_EQ(transliteration(U'\u2116'), "N");
  EXPECT_EQ(transliteration(U'\u221A'), "?");
}

// Sets the environment's variables for one test and puts them back after it.
class Environment {
 public:
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ConsoleCharsetTest, TheNameComesFromTheOverrideOrTheLocale) {
  struct Case {
    const char* forced;
    const char* lcAll;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "C", "UTF-8"},      // what cron gives: UTF-8, not ASCII
      {nullptr, "POSIX", "UTF-8"},  //
      {nullptr, "C.UTF-8", "UTF-8"},
      {"", "C.UTF-8", "UTF-8"},  // an empty override counts as none
      {"KOI8-R", "C.UTF-8", "KOI8-R"},
      // A locale that is not installed: the set its name gives.
      {nullptr, "xx_YY.CP1251@euro", "CP1251"},
      {nullptr, "xx_YY", "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcAll);
    Environment env;
    env.set("FENNICK_CHARSET", c.forced);
    env.set("LC_ALL", c.lcAll);
    EXPECT_EQ(consoleCharsetName(), c.expected);
  }
  setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace platform
