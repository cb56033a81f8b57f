/*
 * Finds the known name closest to a mistyped word. nearestName capitalises both sides, returns at
 * once when they are then equal, and otherwise asks editDistance for each name and keeps the
 * smallest result within that name's limit.
 */
#include "util/near_name.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "util/text_util.h"

namespace util {

namespace {

// Letters inserted, removed or replaced to turn a into b (both already in
// one letter case), counting no further than limit + 1.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t lengthGap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (lengthGap > limit) return limit + 1;
  // A single row of the distance table is enough: before pass i, row[j] holds the cost of turning
  // the first i - 1 letters of a into the first j of b. diagonal saves the previous pass's row[j -
  // 1], which has been overwritten by then.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return std::min(row[b.size()], limit + 1);
}

}  // namespace

std::optional<NearName> nearestName(std::string_view word, const std::vector<std::string_view>& names) {
  const platform::Str255 upperWord = upperCase866(word);
  std::optional<NearName> best;
  std::size_t bestDistance = 0;
  for (std::string_view name : names) {
    const platform::Str255 upperName = upperCase866(name);
    if (upperName == upperWord) return NearName{.name = name, .caseOnly = true};
    const std::size_t limit = name.size() <= 4 ? 1 : 2;
    const std::size_t distance = editDistance(upperWord.view(), upperName.view(), limit);
    if (distance > limit) continue;
    if (!best || distance < bestDistance) {
      best = NearName{.name = name, .caseOnly = false};
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace util
