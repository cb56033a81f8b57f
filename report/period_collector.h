// Counting the period's records into its tables: the totals as records
// come, the four tables in the order their keys first occurred, with hashed
// lookups; the counts of stretches of the store counted apart merge into
// those of the whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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
  // The date's day of the period (its index in PeriodStats::days), or -1
  // when the date lies outside it; remembered for recent dates.
  int32_t dayOfPeriod(uint16_t year, uint16_t month, uint16_t day);
  [[gnu::noinline]] int32_t computeDayOfPeriod(uint16_t year, uint16_t month, uint16_t day) const;
  // A counted record's keys, hashes and figures; area and desc point into
  // the record's bytes. keysOf and the fields after it fill every field, so
  // none is set beforehand.
  struct Lookup {
    uint64_t toKey, fromKey, originKey;
    uint64_t toHash, fromHash, originHash, areaHash;
    AreaKey areaKey;
    std::string_view area;
    std::string_view desc;
    uint32_t descHash;
    int64_t size;
    int32_t day;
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
    // The description: its place in descs_ (24 bits, in what would be
    // padding; 0: none yet) and a hash of its text, so that a record with
    // the same description, the common case, is told by its hash without a
    // look into descs_.
    std::array<uint8_t, 3> descAt{};
    uint32_t descHash = 0;
    uint32_t desc() const { return descAt[0] | uint32_t{descAt[1]} << 8 | uint32_t{descAt[2]} << 16; }
    void setDesc(uint32_t at) {
      descAt = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16)};
    }
    std::string_view nameView() const { return {name.data(), nameSize}; }
  };
  static_assert(sizeof(AreaCounts) <= 80, "an area's key and counts share two cache lines");
  static AreaCounts newArea(std::string_view tag);
  // The area's description becomes desc (not empty), whose descHash is
  // hash. Texts whose hashes agree count as the same: most records repeat
  // their area's description, told here without a call.
  void describe(AreaCounts& area, std::string_view desc, uint32_t hash) {
    if (area.desc() == 0 || area.descHash != hash) takeDesc(area, desc, hash);
  }
  // describe once desc is new to the area.
  void takeDesc(AreaCounts& area, std::string_view desc, uint32_t hash);
  // A hash of the n bytes of text; the bytes up to the next multiple of 8
  // after them must be readable (whatever they hold).
  static uint32_t descHash(const char* text, std::size_t n);
  // The areas' descriptions, each a stretch of descText_ (one buffer, so a
  // thread's tables need no allocation per area); 0 is none.
  struct DescRef {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  std::vector<DescRef> descs_{1};
  std::string descText_;
  std::string_view descOf(uint32_t i) const {
    return std::string_view(descText_).substr(descs_[i].at, descs_[i].size);
  }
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
    int32_t day = -1;
  };
  std::array<DateAnswer, 64> dateCache_{};
  std::vector<DayStat> days_;  // as PeriodStats::days
  // A record is incoming unless its from is an own address and the main
  // address has a zone.
  std::vector<uint64_t> ownKeys_;  // the own addresses as table keys
  bool allIncoming_ = true;        // the main address has no zone
  std::array<Batch, 2> batches_;   // addStored's records under way
};

}  // namespace report
