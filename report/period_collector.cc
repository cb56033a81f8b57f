#include "report/period_collector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <span>
#include <thread>
#include <utility>

#include "util/text_util.h"
#include "util/worker_threads.h"
#include "platform/coding.h"
#include "platform/fatal_error.h"
#include "report/messages.h"
#include "tic/record_file_reader.h"

namespace report {

namespace {

// An address as a table key: its stored field as one word.
uint64_t addrKey(const FidoAddr& a) { return tic::addressWord(a); }

}  // namespace

PeriodCollector::PeriodCollector(PeriodStats& stats, const std::vector<FidoAddr>& ownAddresses,
                                 const util::Period& period, util::CalDate today)
    : stats_(stats), own_(ownAddresses), period_(period), today_(today) {
  for (const FidoAddr& a : own_) ownKeys_.push_back(addrKey(a));
  allIncoming_ = own_.empty() || own_.front().zone == 0;
  days_.resize(static_cast<std::size_t>(std::max(0, period_.startDaysBack - period_.endDaysBack + 1)));
}

namespace {

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One multiplication: the table takes the high half, where every bit of the
// address has its say.
uint64_t addrHash(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

template <typename Table>
void moveOutLinks(const Table& table, std::vector<LinkStat>* out) {
  out->assign(table.size(), LinkStat{});
  table.forEachInOrder([&](uint32_t order, uint64_t key, const InOutStat& counts) {
    LinkStat& e = (*out)[order];
    static_cast<InOutStat&>(e) = counts;
    e.addr = tic::addressOfWord(key);
  });
}

}  // namespace

// The words that carry text loaded whole, the bytes past the text masked
// off, each folded to upper case; the words after them zero.
void PeriodCollector::fillAreaKey(const char* text, std::size_t length, AreaKey* key, uint64_t* hash) const {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const std::size_t n = std::min(length, Str40::kMaxLen);
  key->size = n;
  key->words = {};
  for (std::size_t w = 0; w * 8 < n; ++w) {
    uint64_t word = platform::getU64(std::span(reinterpret_cast<const uint8_t*>(text), Str40::kMaxLen), 8 * w);
    const std::size_t keep = std::min<std::size_t>(n - 8 * w, 8);
    word &= keep == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * keep)) - 1;
    if ((word & kHigh) == 0) {
      // Plain ASCII: the bytes from 'a' to 'z' lose 0x20, eight at a time
      // (no byte carries into the next: every byte is below 0x80).
      uint64_t fromA = word + kOnes * (0x80 - 'a');
      uint64_t pastZ = word + kOnes * (0x80 - 'z' - 1);
      word -= (fromA & ~pastZ & kHigh) >> 2;
    } else {
      uint64_t folded = 0;
      for (std::size_t b = 0; b < 8; ++b)
        folded |= uint64_t{util::kUpper866[word >> (8 * b) & 0xFF]} << (8 * b);
      word = folded;
    }
    key->words[w] = word;
  }
  *hash = areaHash(*key);
}

// The key's size and its words, each multiplied by a constant of its own
// (products that do not wait for each other), then mixed once. Words past
// the text are zero and would add nothing.
uint64_t PeriodCollector::areaHash(const AreaKey& key) {
  constexpr std::array<uint64_t, AreaKey::kWords> kFactors = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                                              0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
                                                              0xFF51AFD7ED558CCDull};
  uint64_t h = key.size * 0x94D049BB133111EBull;
  for (std::size_t w = 0; w * 8 < key.size; ++w) h ^= key.words[w] * kFactors[w];
  return mix(h);
}

PeriodCollector::AreaCounts PeriodCollector::newArea(std::string_view tag) {
  AreaCounts a;
  a.nameSize = static_cast<uint8_t>(std::min(tag.size(), Str40::kMaxLen));
  std::copy_n(tag.data(), a.nameSize, a.name.data());
  return a;
}

int32_t PeriodCollector::dayOfPeriod(uint16_t year, uint16_t month, uint16_t day) {
  uint64_t date = uint64_t{year} << 32 | uint64_t{month} << 16 | day;
  // Days in a row take slots in a row.
  DateAnswer& a = dateCache_[(day + 31u * month + 372u * year) & (dateCache_.size() - 1)];
  if (a.date != date) [[unlikely]]
    a = DateAnswer{date, computeDayOfPeriod(year, month, day)};
  return a.day;
}

int32_t PeriodCollector::computeDayOfPeriod(uint16_t year, uint16_t month, uint16_t day) const {
  util::DateTimeRec stamp;
  stamp.year = year, stamp.month = month, stamp.day = day;
  if (!util::inPeriod(stamp, today_, period_)) return -1;
  return period_.startDaysBack - util::stampAge(stamp, today_);
}

namespace {

constexpr std::size_t kMaxDescs = std::size_t{1} << 24;  // what AreaCounts::descAt holds

}  // namespace

// Each word of the text loaded whole, the bytes past the text masked off,
// times a constant of its own: products that do not wait for each other.
uint32_t PeriodCollector::descHash(const char* text, std::size_t n) {
  uint64_t h = n * 0x94D049BB133111EBull;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text), (n + 7) / 8 * 8);
  for (std::size_t w = 0; w * 8 < n; ++w) {
    uint64_t word = platform::getU64(bytes, 8 * w);
    const std::size_t keep = std::min<std::size_t>(n - 8 * w, 8);
    word &= keep == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * keep)) - 1;
    h ^= word * (0x9E3779B97F4A7C15ull + 2 * w * 0x632BE59BD9B4E019ull);
  }
  return static_cast<uint32_t>(h ^ h >> 32);
}

void PeriodCollector::takeDesc(AreaCounts& area, std::string_view desc, uint32_t hash) {
  if (area.desc() == 0) {
    if (descs_.size() >= kMaxDescs) return;  // 16 million described areas: the rest go without
    area.setDesc(static_cast<uint32_t>(descs_.size()));
    descs_.emplace_back();
  }
  // A text no longer than the one before takes its place; a longer one goes
  // to the end of the buffer.
  DescRef& ref = descs_[area.desc()];
  if (desc.size() > ref.size) {
    if (descText_.size() + desc.size() > UINT32_MAX) return;  // 4 GB of texts: the old one stays
    ref.at = static_cast<uint32_t>(descText_.size());
    descText_.append(desc);
  } else {
    descText_.replace(ref.at, desc.size(), desc);
  }
  ref.size = static_cast<uint32_t>(desc.size());
  area.descHash = hash;
}

void PeriodCollector::keysOf(uint64_t to, uint64_t from, uint64_t origin, Lookup* l) const {
  l->toKey = to, l->fromKey = from, l->originKey = origin;
  l->toHash = addrHash(to), l->fromHash = addrHash(from), l->originHash = addrHash(origin);
  l->incoming = allIncoming_ || std::find(ownKeys_.begin(), ownKeys_.end(), from) == ownKeys_.end();
}

// The four lookups are independent: their first slots load together, and
// the largest table, the areas', is looked into last.
void PeriodCollector::prefetchSlots(const Lookup& l) const {
  downlinks_.prefetch(l.toHash);
  links_.prefetch(l.fromHash);
  origins_.prefetch(l.originHash);
  areas_.prefetch(l.areaHash);
}

void PeriodCollector::prefetchEntries(const Lookup& l) const {
  downlinks_.prefetchEntry(l.toHash);
  links_.prefetchEntry(l.fromHash);
  origins_.prefetchEntry(l.originHash);
  areas_.prefetchEntry(l.areaHash);
}

// Batches in a pipeline: while one batch counts, the next one's table slots
// load, and its entries once those slots name them. Counting keeps the
// order of the store, so new entries take their numbers as one record at a
// time would give them.
void PeriodCollector::addStored(std::span<const uint8_t> records) {
  const std::size_t n = records.size() / tic::kTicRecordSize;
  std::size_t next = 0;  // the first record not yet in a batch
  auto fill = [&](Batch& batch) {
    batch.size = 0;
    for (const std::size_t end = std::min(n, next + kBatch); next < end; ++next) {
      const tic::TicRecordFields r(records.data() + next * tic::kTicRecordSize);
      const std::string_view area = r.area();
      if (area.empty()) continue;
      const int32_t day = dayOfPeriod(r.year(), r.month(), r.day());
      if (day < 0) continue;
      Lookup& l = batch.lookups[batch.size++];
      keysOf(r.toWord(), r.fromWord(), r.originWord(), &l);
      // The area field holds 255 bytes after its length: 40 are there to read.
      fillAreaKey(area.data(), area.size(), &l.areaKey, &l.areaHash);
      l.area = area;
      // The description field too has 255 bytes after its length.
      l.desc = r.areaDesc();
      l.descHash = l.desc.empty() ? 0 : descHash(l.desc.data(), l.desc.size());
      l.size = r.size();
      l.day = day;
      prefetchSlots(l);
    }
  };
  Batch* now = &batches_[0];
  Batch* coming = &batches_[1];
  fill(*now);
  for (std::size_t i = 0; i < now->size; ++i) prefetchEntries(now->lookups[i]);
  // A batch may hold no record (none of its stretch in the period) while
  // records remain.
  while (now->size != 0 || next < n) {
    fill(*coming);
    for (std::size_t i = 0; i < now->size; ++i) count(now->lookups[i]);
    for (std::size_t i = 0; i < coming->size; ++i) prefetchEntries(coming->lookups[i]);
    std::swap(now, coming);
  }
}

void PeriodCollector::count(const Lookup& l) {
  DownlinkCounts& down = downlinks_.findOrAdd(l.toKey, l.toHash, [] { return DownlinkCounts{}; });
  down.sizeTotal += l.size;
  down.fileCount += 1;

  auto newLink = [] { return InOutStat{}; };
  InOutStat& link = links_.findOrAdd(l.fromKey, l.fromHash, newLink);
  InOutStat& origin = origins_.findOrAdd(l.originKey, l.originHash, newLink);
  AreaCounts& area = areas_.findOrAdd(l.areaKey, l.areaHash, [&] { return newArea(l.area); });
  if (!l.desc.empty()) describe(area, l.desc, l.descHash);
  DayStat& day = days_[static_cast<std::size_t>(l.day)];
  day.files += 1;
  day.size += l.size;

  PeriodTotals& t = stats_.totals;
  const int64_t size = l.size;
  if (l.incoming) {
    area.sizeIn += size, link.sizeIn += size, origin.sizeIn += size, t.sizeIn += size;
    area.filesIn += 1, link.filesIn += 1, origin.filesIn += 1, t.filesIn += 1;
  } else {
    area.sizeOut += size, link.sizeOut += size, origin.sizeOut += size, t.sizeOut += size;
    area.filesOut += 1, link.filesOut += 1, origin.filesOut += 1, t.filesOut += 1;
  }
  t.totalSize += size;
  t.totalFiles += 1;
}

namespace {

void addCounts(InOutStat& to, const InOutStat& from) {
  to.sizeIn += from.sizeIn, to.sizeOut += from.sizeOut, to.filesIn += from.filesIn,
      to.filesOut += from.filesOut;
}

}  // namespace

void PeriodCollector::merge(std::span<const PeriodCollector* const> parts) {
  PeriodTotals& t = stats_.totals;
  for (const PeriodCollector* part : parts) {
    const PeriodTotals& pt = part->stats_.totals;
    t.totalSize += pt.totalSize, t.totalFiles += pt.totalFiles, t.filesIn += pt.filesIn;
    t.filesOut += pt.filesOut, t.sizeIn += pt.sizeIn, t.sizeOut += pt.sizeOut;
    // An entry new here is new in this part, and stretches of the store
    // come in order: taking each part's entries in its first-seen order
    // keeps the first-seen order of the whole store.
    for (std::size_t d = 0; d < days_.size(); ++d) {
      days_[d].files += part->days_[d].files;
      days_[d].size += part->days_[d].size;
    }
    // The later stretch's description is the later one.
    areas_.takeIn(
        part->areas_, [](const AreaKey& key) { return areaHash(key); },
        [](const AreaCounts& counts) { return newArea(counts.nameView()); },
        [this, part](AreaCounts& to, const AreaCounts& from) {
          addCounts(to, from);
          if (from.desc() != 0) describe(to, part->descOf(from.desc()), from.descHash);
        });
    auto newLink = [](const InOutStat&) { return InOutStat{}; };
    links_.takeIn(part->links_, addrHash, newLink, addCounts);
    origins_.takeIn(part->origins_, addrHash, newLink, addCounts);
    downlinks_.takeIn(
        part->downlinks_, addrHash, [](const DownlinkCounts&) { return DownlinkCounts{}; },
        [](DownlinkCounts& to, const DownlinkCounts& from) {
          to.sizeTotal += from.sizeTotal;
          to.fileCount += from.fileCount;
        });
  }
}

void PeriodCollector::finish() {
  stats_.areas.assign(areas_.size(), AreaStat{});
  areas_.forEachInOrder([&](uint32_t order, const AreaKey&, const AreaCounts& counts) {
    AreaStat& e = stats_.areas[order];
    static_cast<InOutStat&>(e) = counts;
    e.name = counts.nameView();
    e.description = descOf(counts.desc());
  });
  stats_.days = days_;
  moveOutLinks(links_, &stats_.links);
  moveOutLinks(origins_, &stats_.origins);
  stats_.downlinks.assign(downlinks_.size(), DownlinkStat{});
  downlinks_.forEachInOrder([&](uint32_t order, uint64_t key, const DownlinkCounts& counts) {
    DownlinkStat& e = stats_.downlinks[order];
    e.addr = tic::addressOfWord(key);
    e.sizeTotal = counts.sizeTotal;
    e.fileCount = counts.fileCount;
  });
}

namespace {

constexpr std::size_t kBlockRecords = 256;  // about 140 KB a read, as a plain copy reads

}  // namespace

bool readPeriodStats(platform::Platform& platform, util::LogFile& log, const util::MainConfig& config,
                     const util::Period& period, util::CalDate today, PeriodStats* stats,
                     std::string_view statPath, unsigned threads, uint64_t recordsPerThread, int* openError) {
  log.logLine(msg::kReadingStats);
  tic::RecordFileReader reader(platform.fs, statPath, tic::kTicRecordSize);
  if (!reader.open(openError)) {
    log.logLine(msg::kNoStats);
    return false;
  }
  // Each stretch its own tables, merged in the order of the store.
  std::vector<PeriodStats> partStats(reader.share(threads, recordsPerThread));
  std::vector<std::unique_ptr<PeriodCollector>> parts;
  for (PeriodStats& s : partStats)
    parts.push_back(std::make_unique<PeriodCollector>(s, config.ownAddresses, period, today));
  reader.read(kBlockRecords, [&parts](std::size_t stretch, std::span<const uint8_t> block) {
    parts[stretch]->addStored(block);
    return true;
  });

  // Neighbouring parts merge pairwise, the pairs of a round at once, each
  // taking in the stretch that follows its own, until the first part holds
  // the whole store.
  for (std::size_t step = 1; step < parts.size(); step *= 2) {
    auto mergePair = [&parts, step](std::size_t first) {
      const PeriodCollector* later = parts[first + step].get();
      parts[first]->merge(std::span(&later, 1));
    };
    std::vector<std::jthread> mergers;
    for (std::size_t first = 2 * step; first + step < parts.size(); first += 2 * step)
      mergers.emplace_back(mergePair, first);
    mergePair(0);
  }  // each round joined
  parts[0]->finish();
  *stats = std::move(partStats[0]);
  return true;
}

}  // namespace report
