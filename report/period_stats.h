// The period's figures: the statistics records whose date lies in the report
// period, counted per file area, per link they came from, per node of origin
// and per addressed node, with the period totals. Counts and byte sums are
// 64-bit, so no figure wraps however busy the node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/log_file.h"
#include "util/main_config.h"
#include "platform/fido_addr.h"
#include "platform/platform.h"
#include "platform/str_n.h"
#include "util/calendar.h"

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
inline std::size_t tableCount(const PeriodStats& stats, TableKind kind) {
  switch (kind) {
    case TableKind::kAreas: return stats.areas.size();
    case TableKind::kLinks: return stats.links.size();
    case TableKind::kOrigins: return stats.origins.size();
    case TableKind::kDownlinks: return stats.downlinks.size();
    case TableKind::kNone: break;
  }
  return 0;
}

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
// no report job runs; openError, when given, gets the open's error code
// (ENOENT: there is no store). A read failure in any thread ends the run
// (platform::FatalError) once all have stopped. A thread takes
// recordsPerThread records at least.
// REQUIRES: *stats is empty.
bool readPeriodStats(platform::Platform& platform, util::LogFile& log, const util::MainConfig& config,
                     const util::Period& period, util::CalDate today, PeriodStats* stats,
                     std::string_view statPath, unsigned threads = 0,
                     uint64_t recordsPerThread = kRecordsPerThread, int* openError = nullptr);

}  // namespace report
