// A hash index from 64-bit keys to table positions: open addressing with
// linear probing in one flat array, for the lookups made once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace report {

class FlatIndex {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  // The slot of key: its position, or kAbsent when the key is not there yet
  // (then set() on the same slot records it).
  struct Slot {
    std::size_t at;
    uint32_t position;
  };

  Slot find(uint64_t key) const {
    if (slots_.empty()) return {0, kAbsent};
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
      const Entry& e = slots_[i];
      if (e.position == kAbsent || e.key == key) return {i, e.position};
    }
  }

  // Records key at position in the slot find() gave; keeps the load below
  // one half.
  void set(const Slot& slot, uint64_t key, uint32_t position) {
    if ((used_ + 1) * 2 > slots_.size()) {
      grow();
      insert(key, position);
    } else {
      slots_[slot.at] = Entry{key, position};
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
    uint64_t key = 0;
    uint32_t position = kAbsent;
  };
  void insert(uint64_t key, uint32_t position) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = mix(key) & mask;
    while (slots_[i].position != kAbsent) i = (i + 1) & mask;
    slots_[i] = Entry{key, position};
  }
  void grow() {
    std::vector<Entry> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
    for (const Entry& e : old)
      if (e.position != kAbsent) insert(e.key, e.position);
  }
  std::vector<Entry> slots_;
  std::size_t used_ = 0;
};

}  // namespace report
