#include "util/near_name.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

TEST(NearNameTest, CaseFirstThenFewestLettersWithinTheLengthRule) {
  const std::vector<std::string_view> names = {"FROMADDR", "FROM", "TO",     "TICPATH",
                                               "TICEXT",   "SUBJ", "KILLTIC"};
  struct Row {
    const char* word;
    const char* near;  // nullptr: none
    bool caseOnly;
  };
  const Row rows[] = {
      {"fromaddr", "FROMADDR", true},
      {"FROMADR", "FROMADDR", false},   // one letter dropped
      {"FORMADDR", "FROMADDR", false},  // two letters replaced
      {"FRMDR", nullptr, false},        // three letters off
      {"SUBJECT", nullptr, false},      // three letters added to a short key
      {"SUBX", "SUBJ", false},          // one letter off a key of four
      {"SBX", nullptr, false},          // two letters off a key of four
      {"TICPAT", "TICPATH", false},
      {"TICEX", "TICEXT", false},  // TICEXT is one off, TICPATH two: the closer wins
      {"KILTIC", "KILLTIC", false},
      {"T", "TO", false},
      {"", nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    std::optional<NearName> near = nearestName(row.word, names);
    if (row.near == nullptr) {
      EXPECT_FALSE(near.has_value()) << near->name;
      continue;
    }
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(near->name, row.near);
    EXPECT_EQ(near->caseOnly, row.caseOnly);
  }
}

}  // namespace
}  // namespace util
