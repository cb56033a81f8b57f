/*
 * Runs one table of masks and names through wildcardMatch, covering the dot rules, letter case and
 * the empty mask.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Both sides split at the last dot: "a.b.c" gives "a.b" and "c", while "tic" has an empty
// extension and so fails "*.tic".
TEST(Wildcard, DosMasks) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.tic", "R50STAT.TIC", true},
      {"*.TIC", "abc.tic", true},
      {"*.tic", "abc.tick", false},
      {"*.tic", "tic", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "a.b", true},
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"?.msg", "1.msg", true},
      {"?.msg", "12.msg", false},
      {"*.msg", "12.MSG", true},
      {"localn~1.*", "LOCALN~1.SQD", true},
      {"localn~1.*", "localn~1", true},
      {"r50*.t?c", "r50stat.tic", true},
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " vs " + c.name);
    EXPECT_EQ(c.match, wildcardMatch(c.mask, c.name));
  }
}

}  // namespace
}  // namespace platform
