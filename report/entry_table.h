// A hash table that keeps its entries in its own slots (open addressing,
// linear probing) and numbers them in the order their keys first came. One
// lookup per record touches one slot, where key and counters sit together;
// the entries are handed out in first-seen order at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace report {

// REQUIRES: Key has ==; Key and Entry are cheap to copy (slots move when
// the table grows).
template <typename Key, typename Entry>
class EntryTable {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // The entry of key, made by make() with the next order number when the key
  // is new. hash must be the same for equal keys. The reference holds until
  // the next findOrAdd.
  template <typename Make>
  Entry& findOrAdd(const Key& key, uint64_t hash, Make&& make) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot& s = slots_[probe(key, hash)];
    if (s.order == kAbsent) {
      s = Slot{key, static_cast<uint32_t>(used_++), tagOf(hash), make()};
    }
    return s.entry;
  }

  // Starts loading the slot where a key of this hash is looked for first.
  void prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[tagOf(hash) & (slots_.size() - 1)]);
  }

  // The order number of key, or kAbsent.
  uint32_t orderOf(const Key& key, uint64_t hash) const {
    if (slots_.empty()) return kAbsent;
    return slots_[probe(key, hash)].order;
  }

  std::size_t size() const { return used_; }

  // Calls f(order, key, entry) for every entry in order-number order.
  template <typename F>
  void forEachInOrder(F&& f) const {
    std::vector<const Slot*> byOrder(used_);
    for (const Slot& s : slots_)
      if (s.order != kAbsent) byOrder[s.order] = &s;
    for (const Slot* s : byOrder) f(s->order, s->key, s->entry);
  }

  // Calls f(order, key, entry) for every entry, in no particular order.
  template <typename F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_)
      if (s.order != kAbsent) f(s.order, s.key, s.entry);
  }

 private:
  struct Slot {
    Key key{};
    uint32_t order = kAbsent;
    uint32_t tag = 0;
    Entry entry{};
  };
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  // The slot of key, or the free slot where it belongs.
  std::size_t probe(const Key& key, uint64_t hash) const {
    uint32_t tag = tagOf(hash);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.order == kAbsent || (s.tag == tag && s.key == key)) return i;
    }
  }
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
  std::size_t used_ = 0;
};

}  // namespace report
