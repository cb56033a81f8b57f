// The known name a mistyped word was most likely meant to be, for warnings
// that name a key or directive nobody knows.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace util {

struct NearName {
  std::string_view name;
  bool caseOnly = false;  // word and name differ only in letter case
};

// The name of names that word differs from only in letter case, else the
// one it differs from by the fewest letters inserted, removed or replaced,
// compared in any case: at most two, or one for names of four letters or
// fewer. Ties go to the earlier name; none when no name is that close.
std::optional<NearName> nearestName(std::string_view word, const std::vector<std::string_view>& names);

}  // namespace util
