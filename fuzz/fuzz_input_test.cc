/*
 * Checks the splitter by flattening its files into one string, which compares names, contents and
 * order at once, then checks the setting lookup on a split input.
 */
#include "fuzz/fuzz_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fuzz {
namespace {

std::vector<InputFile> split(std::string_view text) {
  return splitInput({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "first");
}

std::string describe(const std::vector<InputFile>& files) {
  std::string out;
  for (const InputFile& f : files) out += "[" + f.name + "]" + f.bytes;
  return out;
}

// Three lines are refused as headers: one has a space in its name, one has no name, one has a
// space before the marker.
TEST(FuzzInput, HeaderLinesBeginFiles) {
  struct Case {
    const char* input;
    const char* files;
  } cases[] = {
      {"", "[first]"},
      {"a\r\nb", "[first]a\r\nb"},
      {"x\n=== inc.cfg\ny\n", "[first]x\n[inc.cfg]y\n"},
      {"=== a/b.tic\nz", "[first][a/b.tic]z"},
      {"x\n=== two words\n", "[first]x\n=== two words\n"},
      {"x\n=== \n", "[first]x\n=== \n"},
      {" === a\n", "[first] === a\n"},
      {"=== a\n1\n=== b\n2\n=== a\n3", "[first][b]2\n[a]3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(describe(split(c.input)), c.files);
  }
}

TEST(FuzzInput, SettingsGiveTheirFirstLine) {
  // The setting holds two lines; the cut at the CR leaves R50.STAT.
  std::vector<InputFile> files = split("areas\n=== @tag\nR50.STAT\r\nrest\n");
  EXPECT_EQ(inputSetting(files, "@tag", "X"), "R50.STAT");
  EXPECT_EQ(inputSetting(files, "@other", "X"), "X");
}

}  // namespace
}  // namespace fuzz
