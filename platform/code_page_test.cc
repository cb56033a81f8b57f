/*
 * Runs a table of byte strings through toTitleText.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// 0xB0 and 0xDF are the two ends of the range that becomes spaces, while 0xB3, 0xB4 and 0xC3
// inside it must still become bars.
TEST(CodePage, TitleBytes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x8F\xE0\xA8\xA2\xA5\xE2", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // a Russian word
      {"\xC4\xC4\xC4", "---"},
      {"\xCD\xCD", "  "},
      {"\xB3\xB4\xC3\xB0\xDF\xFE", "|||   "},
      {"\xF0\xF1\xF2\xFD\xFF", "\xA8\xB8\xF2\xFD\xFF"},
      {"abc\x7F", "abc\x7F"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(std::string(c.out), toTitleText(c.in).str());
  }
}

}  // namespace
}  // namespace platform
