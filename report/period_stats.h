// The period's figures: the statistics records whose date lies in the report
// period, counted per file area, per link they came from, per node of origin
// and per addressed node, with the period totals. Counts and byte sums are
// 64-bit, so no figure wraps however busy the node.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "util/log_file.h"
#include "util/main_config.h"
#include "platform/fido_addr.h"
#include "platform/platform.h"
#include "platform/str_n.h"
#include "report/entry_table.h"
#include "util/calendar.h"
#include "tic/tic_record.h"

namespace report {

using platform::FidoAddr;
using platform::Str40;

// Traffic of one entry, split by direction.
struct InOutStat {
  int64_t sizeIn = 0;   // bytes of incoming files
  int64_t sizeOut = 0;  // bytes of outgoing files
  int64_t filesIn = 0;
  int64_t filesOut = 0;
  int64_t size() const { return sizeIn + sizeOut; }
  int64_t files() const { return filesIn + filesOut; }
};

struct AreaStat : InOutStat {
  Str40 name;  // the tag as the entry's first record wrote it, cut to 40
  // The Areadesc of the area's last record of the period in the store that
  // has one; empty when none has.
  platform::Str255 description;
};

// An entry of the link table (keyed by a record's from) and of the origin
// table (keyed by its origin).
struct LinkStat : InOutStat {
  FidoAddr addr;
};

// An entry of the downlink table (keyed by a record's to); no directions.
struct DownlinkStat {
  FidoAddr addr;
  int64_t sizeTotal = 0;
  int64_t fileCount = 0;
  int64_t size() const { return sizeTotal; }
  int64_t files() const { return fileCount; }
};

struct PeriodTotals {
  int64_t totalSize = 0;
  int64_t totalFiles = 0;
  int64_t filesIn = 0;
  int64_t filesOut = 0;
  int64_t sizeIn = 0;
  int64_t sizeOut = 0;
};

// The files of one day of the period and their bytes, both directions.
struct DayStat {
  int64_t files = 0;
  int64_t size = 0;
};

enum class TableKind { kNone = 0, kAreas = 1, kLinks = 2, kOrigins = 3, kDownlinks = 4 };
enum class SortKey { kNone = 0, kSize = 1, kFiles = 2 };

// The four tables and the totals. Entries stand in the order their key first
// occurred in the store until sortTable reorders a table; that order then
// stays for every later section and report job of the run.
struct PeriodStats {
  std::vector<AreaStat> areas;
  std::vector<LinkStat> links;
  std::vector<LinkStat> origins;
  std::vector<DownlinkStat> downlinks;
  PeriodTotals totals;
  // One entry per day of the period, its first day first: the day that lies
  // startDaysBack - i days back from today at i. A record with an invalid
  // date counts as today's.
  std::vector<DayStat> days;
};

// Number of entries of a table.
std::size_t tableCount(const PeriodStats& stats, TableKind kind);

// Reorders the table into non-increasing order of size (in + out) or of file
// count; equal values keep their relative order. Any other key leaves the
// table as it is.
void sortTable(PeriodStats& stats, TableKind kind, SortKey key);

// The fields of one statistics record that the tables count.
using StatFigures = tic::TicFigures;

// Fills a PeriodStats record by record: the totals as records come, the
// four tables at finish(), each in the order its keys first occurred.
// Lookups are hashed; an entry's key and counters share one slot.
class PeriodCollector {
 public:
  // REQUIRES: stats, ownAddresses and period outlive the collector.
  PeriodCollector(PeriodStats& stats, const std::vector<FidoAddr>& ownAddresses, const util::Period& period,
                  util::CalDate today);

  // Counts the record when its area is not empty and its stamp lies in the
  // period (an invalid date counts as today); otherwise leaves it out.
  void add(const StatFigures& record);
  // add() for each whole stored record of the bytes in turn (a torn tail is
  // left out), read in place: the date and the area's length first, then
  // only the fields the tables count. The records are taken in batches
  // whose table slots, then entries, load together before any counts.
  void addStored(std::span<const uint8_t> records);
  // Takes in the counts of parts, collectors that each counted one stretch
  // of the store, given in the order of the store and following the
  // stretch this collector counted (if any): the totals add up and every
  // entry stands where its key first occurred in the whole, an area with the
  // tag of its first record, as if this collector had been given every
  // record. Call it before finish().
  void merge(std::span<const PeriodCollector* const> parts);
  // Writes the four tables into stats (replacing what they held). Call it
  // once, after the last add().
  void finish();

  // Positions (0-based, first-seen order) of the entries with these keys;
  // false when absent. Tags compare case-insensitively in their first 40
  // characters.
  bool findArea(std::string_view tag, std::size_t* pos) const;
  bool findLink(TableKind kind, const FidoAddr& addr, std::size_t* pos) const;  // links or origins
  bool findDownlink(const FidoAddr& addr, std::size_t* pos) const;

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
  void fillAreaKey(std::string_view tag, AreaKey* key, uint64_t* hash) const;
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
  std::array<char, 256> upper_{};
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
  // hash. Texts whose hashes agree count as the same.
  void describe(AreaCounts& area, std::string_view desc, uint32_t hash);
  // A hash of the n bytes of text; the bytes up to the next multiple of 8
  // after them must be readable (whatever they hold).
  static uint32_t descHash(const char* text, std::size_t n);
  static uint32_t descHash(std::string_view desc);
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

// The number of threads that read the store (util::workerThreads). The
// tables are the same whatever the count.
unsigned statReadThreads();

// Reads the store at statPath once, from its first whole record to its last,
// in large blocks, and fills *stats with the records of the period (logs
// "Чтение файла со статистикой.."). With more than one thread
// (statReadThreads, or threads when not 0; a store of few blocks takes one)
// each thread reads one stretch of the store through a handle of its own
// into tables of its own, which merge in the order of the store: the tables
// are those of one thread. When the store cannot be opened it logs "Файл со
// статистикой пуст.." and answers false: the run then ends with status 0 and
// no report job runs; openError, when given, gets the open's error code
// (ENOENT: there is no store). A read failure in any thread comes back to
// the calling thread, which ends the run (platform::FatalError) once all
// have stopped.
// REQUIRES: *stats is empty.
bool readPeriodStats(platform::Platform& platform, util::LogFile& log, const util::MainConfig& config,
                     const util::Period& period, util::CalDate today, PeriodStats* stats,
                     std::string_view statPath, unsigned threads = 0, int* openError = nullptr);

}  // namespace report
