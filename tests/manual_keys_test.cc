// fennick.cfg(5) names every key of the program's key table, under a
// heading of keys, and no key the table lacks: a key added to the table
// without its manual entry, or an entry left behind by a key that went,
// fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/testing/test_machine.h"

namespace {

// The upper-case words of the tag lines (the line after .TP) in the
// sections whose heading ends in "KEYS", font escapes and quotes dropped.
std::set<std::string> manualKeys(const std::string& page) {
  std::set<std::string> keys;
  std::istringstream in(page);
  bool inKeys = false;
  bool tagNext = false;
  static const std::regex kFont(R"(\\f[BIRP])");
  static const std::regex kWord("^[A-Z]{2,}$");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      inKeys = line.size() >= 4 && line.compare(line.size() - 4, 4, "KEYS") == 0;
      continue;
    }
    if (!inKeys) continue;
    if (line == ".TP") {
      tagNext = true;
      continue;
    }
    if (!tagNext) continue;
    tagNext = false;
    std::string text = std::regex_replace(line, kFont, " ");
    for (char& c : text) {
      if (c == '"' || c == ',') c = ' ';
    }
    std::istringstream words(text);
    words >> text;  // the macro
    for (std::string word; words >> word;) {
      if (std::regex_match(word, kWord)) keys.insert(word);
    }
  }
  return keys;
}

TEST(ManualKeysTest, TheManualNamesEveryKeyOfTheTableAndNoOther) {
  const char* source = std::getenv("FENNICK_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream file(std::string(source) + "/man/fennick.cfg.5");
  ASSERT_TRUE(file.good());
  std::stringstream page;
  page << file.rdbuf();
  const std::set<std::string> inManual = manualKeys(page.str());

  platform::testing::TestMachine machine;
  const std::vector<std::string> names = app::configKeyNames(machine.platform);
  const std::set<std::string> inTable(names.begin(), names.end());
  ASSERT_EQ(inTable.size(), names.size()) << "a key is in the table twice";
  for (const std::string& key : inTable)
    EXPECT_TRUE(inManual.count(key) != 0) << key << " is not in the manual";
  for (const std::string& key : inManual)
    EXPECT_TRUE(inTable.count(key) != 0) << key << " is no key of the table";
}

}  // namespace
