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

// The records a thread of the store's read takes at least (some 11 MB):
// below that, merging the threads' tables costs more than the threads save.
inline constexpr uint64_t kRecordsPerThread = 20000;

// Reads the store at statPath once, from its first whole record to its last,
// in large blocks, and fills *stats with the records of the period (logs
// "Чтение файла со статистикой.."). A large store is read in stretches on
// several threads (tic::RecordFileReader: at most threads, 0 for as many as
// util::workerThreads says, and one when the file system serves none), each
// into tables of its own, which merge in the order of the store: the tables
// are those of one thread. When the store cannot be opened it logs "Файл со
// статистикой пуст.." and answers false: the run then ends with status 0 and
// no report job runs. A read failure in any thread ends the run
// (platform::FatalError) once all have stopped. A thread takes
// recordsPerThread records at least.
// REQUIRES: *stats is empty.
bool readPeriodStats(platform::Platform& platform, util::LogFile& log, const util::MainConfig& config,
                     const util::Period& period, util::CalDate today, PeriodStats* stats,
                     std::string_view statPath, unsigned threads = 0,
                     uint64_t recordsPerThread = kRecordsPerThread);

}  // namespace report
