// A hash index of table positions: open addressing with linear probing in
// one flat array of small slots. A slot holds a position and 32 bits of the
// key's hash; the key itself stays in the table, and the caller's equality
// test compares it, so the index costs 8 bytes a slot whatever the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace report {

class FlatIndex {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // Where find() stopped: the position of the key, or kAbsent and the free
  // slot where set() records it.
  struct Slot {
    std::size_t at = 0;
    uint32_t position = kAbsent;
  };

  // REQUIRES: isKey(position) tells whether the entry at position has the
  // key that hash was made from.
  template <typename IsKey>
  Slot find(uint64_t hash, IsKey&& isKey) const {
    if (slots_.empty()) return {};
    uint32_t tag = tagOf(hash);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
      const Entry& e = slots_[i];
      if (e.position == kAbsent) return {i, kAbsent};
      if (e.tag == tag && isKey(e.position)) return {i, e.position};
    }
  }

  // Records position for hash in the slot find() gave (a key not yet
  // there); keeps the load at one half or below.
  void set(const Slot& slot, uint64_t hash, uint32_t position) {
    if ((used_ + 1) * 2 > slots_.size()) {
      grow();
      insert(tagOf(hash), position);
    } else {
      slots_[slot.at] = Entry{position, tagOf(hash)};
    }
    ++used_;
  }

  std::size_t size() const { return used_; }

  static uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }

 private:
  struct Entry {
    uint32_t position = kAbsent;
    uint32_t tag = 0;
  };
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  void insert(uint32_t tag, uint32_t position) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = tag & mask;
    while (slots_[i].position != kAbsent) i = (i + 1) & mask;
    slots_[i] = Entry{position, tag};
  }
  void grow() {
    std::vector<Entry> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
    for (const Entry& e : old)
      if (e.position != kAbsent) insert(e.tag, e.position);
  }
  std::vector<Entry> slots_;
  std::size_t used_ = 0;
};

}  // namespace report
