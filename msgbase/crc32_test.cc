/*
 * Checks the CRC against its published check value, and the ASCII-only case folding that is
 * applied before hashing names.
 */
#include "msgbase/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/msg_util.h"

namespace msgbase {
namespace {

TEST(Crc32, MatchesThePublishedCheckValueAndFoldsOnlyAscii) {
  uint32_t crc = 0xFFFFFFFF;
  for (char c : std::string("123456789")) crc = crc32Update(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(0xCBF43926u, ~crc);  // the published check value
  // The result is left uninverted, unlike the check above; for comparing two sums this makes no
  // difference.
  auto jamCrc = [](std::string_view s) {
    uint32_t c = 0xFFFFFFFF;
    for (char ch : s) c = crc32Update(lowerAscii(static_cast<uint8_t>(ch)), c);
    return c;
  };
  EXPECT_EQ(jamCrc("abc"), jamCrc("ABC"));
  EXPECT_NE(jamCrc("\x8F"), jamCrc("\xAF"));  // code page 866 letters are not folded
  EXPECT_EQ('z', lowerAscii('Z'));
  EXPECT_EQ('[', lowerAscii('['));
  EXPECT_EQ(0x80, lowerAscii(0x80));
}

}  // namespace
}  // namespace msgbase
