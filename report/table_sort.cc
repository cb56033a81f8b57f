#include "report/table_sort.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace report {

namespace {

// The entries in non-increasing value, equal values in the order they
// stood. The order comes from a least-significant-digit radix sort, eight
// bits a pass, of keys that order as the values do backwards (a pass whose
// digit all keys share is left out); then each entry moves once along the
// cycles of the order, in place.
template <typename Entry, typename ValueOf>
void sortEntriesBy(std::vector<Entry>& table, ValueOf valueOf) {
  const std::size_t n = table.size();
  bool sorted = true;
  for (std::size_t i = 1; i < n && sorted; ++i) sorted = valueOf(table[i - 1]) >= valueOf(table[i]);
  if (sorted) return;
  struct Ranked {
    uint64_t key;
    uint32_t index;
  };
  std::vector<Ranked> ranked(n), out(n);
  std::array<std::array<uint32_t, 256>, 8> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t key = ~(static_cast<uint64_t>(valueOf(table[i])) ^ (uint64_t{1} << 63));  // larger: smaller
    ranked[i] = {key, static_cast<uint32_t>(i)};
    for (std::size_t d = 0; d < 8; ++d) ++counts[d][key >> (8 * d) & 0xFF];
  }
  for (std::size_t d = 0; d < 8; ++d) {
    std::array<uint32_t, 256>& count = counts[d];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // one digit for all
    uint32_t sum = 0;
    for (uint32_t& c : count) sum += std::exchange(c, sum);  // where each digit's keys begin
    for (const Ranked& r : ranked) out[count[r.key >> (8 * d) & 0xFF]++] = r;
    ranked.swap(out);
  }
  // Position i takes the entry that stood at ranked[i].index; a position
  // done points at itself.
  for (std::size_t i = 0; i < n; ++i) {
    if (ranked[i].index == i) continue;
    Entry held = std::move(table[i]);
    std::size_t at = i;
    for (;;) {
      std::size_t from = ranked[at].index;
      ranked[at].index = static_cast<uint32_t>(at);
      if (from == i) {
        table[at] = std::move(held);
        break;
      }
      table[at] = std::move(table[from]);
      at = from;
    }
  }
}

template <typename Entry>
void sortEntries(std::vector<Entry>& table, SortKey key) {
  if (key == SortKey::kSize) sortEntriesBy(table, [](const Entry& e) { return e.size(); });
  if (key == SortKey::kFiles) sortEntriesBy(table, [](const Entry& e) { return e.files(); });
}

}  // namespace

void sortTable(PeriodStats& stats, TableKind kind, SortKey key) {
  switch (kind) {
    case TableKind::kAreas: sortEntries(stats.areas, key); break;
    case TableKind::kLinks: sortEntries(stats.links, key); break;
    case TableKind::kOrigins: sortEntries(stats.origins, key); break;
    case TableKind::kDownlinks: sortEntries(stats.downlinks, key); break;
    case TableKind::kNone: break;
  }
}

}  // namespace report
