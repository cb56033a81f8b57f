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

}  // namespace
}  // namespace platform
