/*
 * Compares both code page conversions with literal UTF-8 text, then checks that cp866FromUnicode
 * undoes cp866ToUtf8 for all 256 bytes.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Charset, Cp866ToUtf8) {
  EXPECT_EQ("abc\r\n", cp866ToUtf8("abc\r\n"));
  EXPECT_EQ("Аая", cp866ToUtf8("\x80\xA0\xEF"));
  EXPECT_EQ("─│■∙Ёё", cp866ToUtf8("\xC4\xB3\xFE\xF9\xF0\xF1"));
}

TEST(Charset, Cp1251ToUtf8) {
  EXPECT_EQ("Привет", cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"));
  EXPECT_EQ("Ёё", cp1251ToUtf8("\xA8\xB8"));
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

}  // namespace
}  // namespace platform
