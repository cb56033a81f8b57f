#include "report/entry_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace report {
namespace {

struct Counts {
  int64_t sum = 0;
  int64_t made = 0;  // 1 once made: an entry is made once
};

// The reference: a std::unordered_map from key to the position the key first
// came at, and the entries by position.
struct Reference {
  std::unordered_map<uint64_t, uint32_t> order;
  std::vector<std::pair<uint64_t, Counts>> entries;
  Counts& findOrAdd(uint64_t key) {
    auto [at, added] = order.try_emplace(key, static_cast<uint32_t>(entries.size()));
    if (added) entries.push_back({key, Counts{0, 1}});
    return entries[at->second].second;
  }
};

using Table = EntryTable<uint64_t, Counts>;

void expectSame(const Table& table, const Reference& want) {
  ASSERT_EQ(table.size(), want.entries.size());
  std::size_t seen = 0;
  table.forEachInOrder([&](uint32_t order, uint64_t key, const Counts& c) {
    ASSERT_EQ(order, seen);
    EXPECT_EQ(key, want.entries[order].first);
    EXPECT_EQ(c.sum, want.entries[order].second.sum);
    EXPECT_EQ(c.made, 1);
    ++seen;
  });
  EXPECT_EQ(seen, want.entries.size());
}

// Hashes that spread keys well, and ones that put many keys on one slot
// or share the tag: the answers are those of the map, entries in first-seen
// order, across growth of the slots and of the blocks.
TEST(EntryTableTest, AgreesWithAnUnorderedMap) {
  using HashOf = uint64_t (*)(uint64_t);
  struct Hash {
    const char* name;
    HashOf hashOf;
  };
  const Hash hashes[] = {
      {"spread", +[](uint64_t k) -> uint64_t { return k * 0x9E3779B97F4A7C15ull; }},
      {"few slots", +[](uint64_t k) -> uint64_t { return (k % 5) << 32 | (k % 5); }},
      {"one tag",
       +[](uint64_t k) -> uint64_t { return uint64_t{7} << 32 | (k * 0x9E3779B97F4A7C15ull >> 40); }},
  };
  for (const auto& [name, hashOf] : hashes) {
    SCOPED_TRACE(name);
    std::mt19937_64 rng(11);
    Table table;
    Reference want;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t key = rng() % 1500;
      const auto add = static_cast<int64_t>(rng() % 100);
      table.findOrAdd(key, hashOf(key), [] { return Counts{0, 1}; }).sum += add;
      want.findOrAdd(key).sum += add;
      if (i % 500 == 0) table.prefetch(hashOf(key)), table.prefetchEntry(hashOf(key));
    }
    expectSame(table, want);
    for (uint64_t key = 0; key < 1600; ++key) {
      const auto at = want.order.find(key);
      EXPECT_EQ(table.orderOf(key, hashOf(key)), at == want.order.end() ? Table::kAbsent : at->second) << key;
    }

    // Taking in another table: its entries after this one's, its counts added.
    Table later;
    Reference laterWant;
    for (int i = 0; i < 2000; ++i) {
      const uint64_t key = 1000 + rng() % 1500;
      const auto add = static_cast<int64_t>(rng() % 100);
      later.findOrAdd(key, hashOf(key), [] { return Counts{0, 1}; }).sum += add;
      laterWant.findOrAdd(key).sum += add;
    }
    table.takeIn(
        later, hashOf,
        [](const Counts&) {
          return Counts{0, 1};
        },
        [](Counts& to, const Counts& from) { to.sum += from.sum; });
    for (const auto& [key, counts] : laterWant.entries) want.findOrAdd(key).sum += counts.sum;
    expectSame(table, want);
  }
}

TEST(EntryTableTest, AnEmptyTableFindsNothing) {
  const Table table;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.orderOf(1, 1), Table::kAbsent);
  table.prefetch(1);
  table.prefetchEntry(1);
}

}  // namespace
}  // namespace report
