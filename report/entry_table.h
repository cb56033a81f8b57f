// A hash table that numbers its entries in the order their keys first came
// and keeps them in that order, key and counters side by side, in blocks
// that never move. The hashed part holds only each entry's number and a part
// of its hash (8 bytes a slot, open addressing, linear probing), so a table
// costs little more than its entries: one per thread is cheap, and growing
// copies no entry.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/prefetch.h"

namespace report {

// REQUIRES: Key has ==; Key and Entry are default-constructible.
template <typename Key, typename Entry>
class EntryTable {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // The entry of key, made by make() with the next order number when the key
  // is new. hash must be the same for equal keys. The reference holds until
  // the next findOrAdd.
  template <typename Make>
  Entry& findOrAdd(const Key& key, uint64_t hash, Make&& make) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    uint32_t tag = tagOf(hash);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.order == kAbsent) {
        s = Slot{static_cast<uint32_t>(size_), tag};
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<Block>());
        Item& item = at(size_++);
        item.key = key;
        item.entry = make();
        return item.entry;
      }
      if (s.tag == tag && at(s.order).key == key) return at(s.order).entry;
    }
  }

  // Starts loading the slot where a key of this hash is looked for first.
  void prefetch(uint64_t hash) const {
    if (!slots_.empty()) platform::prefetchLine(&slots_[tagOf(hash) & (slots_.size() - 1)]);
  }

  // Starts loading the entry of a key of this hash when the slot looked at
  // first (loaded by prefetch, best) names one with its hash's tag.
  void prefetchEntry(uint64_t hash) const {
    if (slots_.empty()) return;
    const Slot& s = slots_[tagOf(hash) & (slots_.size() - 1)];
    if (s.order == kAbsent || s.tag != tagOf(hash)) return;
    const Item& item = at(s.order);  // its first and its last line
    platform::prefetchLine(&item);
    platform::prefetchLine(reinterpret_cast<const char*>(&item) + sizeof(Item) - 1);
  }

  // The order number of key, or kAbsent.
  uint32_t orderOf(const Key& key, uint64_t hash) const {
    if (slots_.empty()) return kAbsent;
    uint32_t tag = tagOf(hash);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.order == kAbsent || (s.tag == tag && at(s.order).key == key)) return s.order;
    }
  }

  // findOrAdd for every entry of from in its order, a batch at a time: the
  // batch's slots load together, then its entries, then each entry of from
  // goes into this table's with add(into, fromEntry), a new one made by
  // make(fromEntry) first. hashOf(key) gives the hash findOrAdd takes.
  template <typename HashOf, typename Make, typename Add>
  void takeIn(const EntryTable& from, HashOf&& hashOf, Make&& make, Add&& add) {
    constexpr std::size_t kBatch = 32;
    std::array<uint64_t, kBatch> hashes;
    for (std::size_t first = 0; first < from.size_; first += kBatch) {
      const std::size_t n = std::min(kBatch, from.size_ - first);
      for (std::size_t i = 0; i < n; ++i) prefetch(hashes[i] = hashOf(from.at(first + i).key));
      for (std::size_t i = 0; i < n; ++i) prefetchEntry(hashes[i]);
      for (std::size_t i = 0; i < n; ++i) {
        const Item& item = from.at(first + i);
        add(findOrAdd(item.key, hashes[i], [&] { return make(item.entry); }), item.entry);
      }
    }
  }

  std::size_t size() const { return size_; }

  // Calls f(order, key, entry) for every entry in order-number order.
  template <typename F>
  void forEachInOrder(F&& f) const {
    for (std::size_t i = 0; i < size_; ++i) f(static_cast<uint32_t>(i), at(i).key, at(i).entry);
  }

 private:
  struct Slot {
    uint32_t order = kAbsent;
    uint32_t tag = 0;
  };
  struct Item {
    Key key{};
    Entry entry{};
  };
  static constexpr std::size_t kBlock = 512;  // entries a block
  // Blocks begin on a cache line: an entry of up to 64 bytes then touches at
  // most two lines, one of 128 exactly two.
  struct alignas(64) Block {
    std::array<Item, kBlock> items;
  };
  Item& at(std::size_t order) { return blocks_[order / kBlock]->items[order % kBlock]; }
  const Item& at(std::size_t order) const { return blocks_[order / kBlock]->items[order % kBlock]; }
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.order == kAbsent) continue;
      std::size_t i = s.tag & mask;
      while (slots_[i].order != kAbsent) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<Block>> blocks_;  // the entries by order number
  std::size_t size_ = 0;
};

}  // namespace report
