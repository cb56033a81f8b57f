// Counting the period's records into its tables: the totals as records
// come, the four tables in the order their keys first occurred, with hashed
// lookups; the counts of stretches of the store counted apart merge into
// those of the whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/fido_addr.h"
#include "platform/str_n.h"
#include "report/entry_table.h"
#include "report/period_stats.h"
#include "tic/tic_record.h"
#include "util/calendar.h"

namespace report {

// Fills a PeriodStats record by record: the totals as records come, the
// four tables at finish(), each in the order its keys first occurred.
// Lookups are hashed (EntryTable): an entry's key and counters stand
// together, apart from the hashed slots.
class PeriodCollector {
 public:
  // REQUIRES: stats, ownAddresses and period outlive the collector.
  PeriodCollector(PeriodStats& stats, const std::vector<FidoAddr>& ownAddresses, const util::Period& period,
                  util::CalDate today);

  // Counts each whole stored record of the bytes in turn (a torn tail is
  // left out) when its area is not empty and its stamp lies in the period
  // (an invalid date counts as today). The records are read in place: the
  // date and the area's length first, then only the fields the tables
  // count, in batches whose table slots, then entries, load together before
  // any counts.
  void addStored(std::span<const uint8_t> records);
  // Takes in the counts of parts, collectors that each counted one stretch
  // of the store, given in the order of the store and following the
  // stretch this collector counted (if any): the totals add up and every
  // entry stands where its key first occurred in the whole, an area with the
  // tag of its first record, as if this collector had been given every
  // record. Call it before finish().
  void merge(std::span<const PeriodCollector* const> parts);
  // Writes the four tables into stats (replacing what they held). Call it
  // once, after the last addStored().
  void finish();

 private:
  // An area's key: its first 40 characters in upper case, zeros after, as
  // little-endian words of eight bytes.
  struct AreaKey {
    static constexpr std::size_t kWords = Str40::kMaxLen / 8;
    std::array<uint64_t, kWords> words{};
    uint64_t size = 0;
    friend bool operator==(const AreaKey& a, const AreaKey& b) {
      uint64_t diff = a.size ^ b.size;
      for (std::size_t i = 0; i < kWords; ++i) diff |= a.words[i] ^ b.words[i];
      return diff == 0;
    }
  };
  static_assert(Str40::kMaxLen % 8 == 0);
  // The key of a tag of the given length whose first 40 bytes (whatever
  // follows the tag) can be read at text, and its hash.
  void fillAreaKey(const char* text, std::size_t length, AreaKey* key, uint64_t* hash) const;
  static uint64_t areaHash(const AreaKey& key);
  // Whether the date lies in the period, remembered for recent dates.
  bool datesInPeriod(uint16_t year, uint16_t month, uint16_t day);
  [[gnu::noinline]] bool dateInPeriod(uint16_t year, uint16_t month, uint16_t day) const;
  // A counted record's keys, hashes and figures; area points into the
  // record's bytes. keysOf and the size fill every field, so none is
  // set beforehand.
  struct Lookup {
    uint64_t toKey, fromKey, originKey;
    uint64_t toHash, fromHash, originHash, areaHash;
    AreaKey areaKey;
    std::string_view area;
    int64_t size;
    bool incoming;
  };
  static constexpr std::size_t kBatch = 64;  // records addStored looks up together
  struct Batch {
    std::array<Lookup, kBatch> lookups;
    std::size_t size = 0;
  };
  // The address keys, their hashes and the direction.
  void keysOf(uint64_t to, uint64_t from, uint64_t origin, Lookup* l) const;
  void prefetchSlots(const Lookup& l) const;
  void prefetchEntries(const Lookup& l) const;
  void count(const Lookup& lookup);

  PeriodStats& stats_;
  const std::vector<FidoAddr>& own_;
  const util::Period& period_;
  util::CalDate today_;
  // An area's counters and its tag as the area's first record wrote it,
  // cut to 40, kept without a heap block of its own.
  struct AreaCounts : InOutStat {
    std::array<char, Str40::kMaxLen> name{};
    uint8_t nameSize = 0;
    std::string_view nameView() const { return {name.data(), nameSize}; }
  };
  static AreaCounts newArea(std::string_view tag);
  EntryTable<AreaKey, AreaCounts> areas_;
  // The address tables hold counters only: the key is the address.
  struct DownlinkCounts {
    int64_t sizeTotal = 0;
    int64_t fileCount = 0;
  };
  EntryTable<uint64_t, InOutStat> links_;
  EntryTable<uint64_t, InOutStat> origins_;
  EntryTable<uint64_t, DownlinkCounts> downlinks_;
  // inPeriod answers by date, remembered for a few recent dates.
  struct DateAnswer {
    uint64_t date = UINT64_MAX;
    bool in = false;
  };
  std::array<DateAnswer, 64> dateCache_{};
  // A record is incoming unless its from is an own address and the main
  // address has a zone.
  std::vector<uint64_t> ownKeys_;  // the own addresses as table keys
  bool allIncoming_ = true;        // the main address has no zone
  std::array<Batch, 2> batches_;   // addStored's records under way
};

}  // namespace report
