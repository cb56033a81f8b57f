#include "report/table_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace report {
namespace {

// The exchange sort the order is defined by: passes over the table that
// swap neighbours whenever the left value is smaller.
std::vector<int> exchangeSorted(std::vector<std::pair<int64_t, int>> v) {
  for (std::size_t pass = 0; pass < v.size(); ++pass)
    for (std::size_t j = 0; j + 1 < v.size(); ++j)
      if (v[j].first < v[j + 1].first) std::swap(v[j], v[j + 1]);
  std::vector<int> ids;
  for (auto& p : v) ids.push_back(p.second);
  return ids;
}

TEST(TableSortTest, SortIsStableNonIncreasingAndStays) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    PeriodStats s;
    std::vector<std::pair<int64_t, int>> bySize, byFiles;
    for (int i = 0; i < 60; ++i) {
      AreaStat e;
      e.name = "A" + std::to_string(i);
      e.sizeIn = static_cast<int64_t>(rng() % 5) * 1000;
      // Ties, and values of many magnitudes and either sign.
      const int64_t outs[] = {0, 1000, -(int64_t{1} << 40), int64_t{1} << 50, int64_t{3} << 33};
      e.sizeOut = outs[rng() % std::size(outs)];
      e.filesIn = rng() % 3;
      e.filesOut = -static_cast<int64_t>(rng() % 2);  // negative sums too
      s.areas.push_back(e);
      bySize.push_back({e.size(), i});
    }
    sortTable(s, TableKind::kAreas, SortKey::kSize);
    std::vector<int> got;
    for (const AreaStat& e : s.areas) got.push_back(std::stoi(e.name.str().substr(1)));
    EXPECT_EQ(got, exchangeSorted(bySize));

    // A second sort by files starts from the order the first one left.
    for (std::size_t i = 0; i < s.areas.size(); ++i)
      byFiles.push_back({s.areas[i].files(), std::stoi(s.areas[i].name.str().substr(1))});
    sortTable(s, TableKind::kAreas, SortKey::kFiles);
    got.clear();
    for (const AreaStat& e : s.areas) got.push_back(std::stoi(e.name.str().substr(1)));
    EXPECT_EQ(got, exchangeSorted(byFiles));

    // Another key leaves the table alone.
    sortTable(s, TableKind::kAreas, SortKey::kNone);
    std::vector<int> after;
    for (const AreaStat& e : s.areas) after.push_back(std::stoi(e.name.str().substr(1)));
    EXPECT_EQ(after, got);
  }
}

}  // namespace
}  // namespace report
