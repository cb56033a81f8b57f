#include "report/period_stats.h"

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

namespace report {

namespace {

// An address as a table key: zone, net, node and point in 16 bits each from
// the low end, the eight bytes of the stored field read as a little-endian
// word.
uint64_t addrKey(const FidoAddr& a) {
  auto part = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return part(a.zone) | part(a.net) << 16 | part(a.node) << 32 | part(a.point) << 48;
}

FidoAddr addrOfKey(uint64_t key) {
  auto part = [key](int shift) { return static_cast<int16_t>(static_cast<uint16_t>(key >> shift)); };
  return FidoAddr{part(0), part(16), part(32), part(48)};
}

uint64_t storedWord(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The entries in non-increasing value, equal values in the order they
// stood. The order comes from a least-significant-digit radix sort, eight
// bits a pass, of keys that order as the values do backwards (a pass whose
// digit all keys share is left out); then each entry moves once along the
// cycles of the order, in place.
template <typename Entry, typename ValueOf>
void sortEntriesBy(std::vector<Entry>& table, ValueOf valueOf) {
  const std::size_t n = table.size();
  bool sorted = true;
  for (std::size_t i = 1; i < n && sorted; ++i) sorted = valueOf(table[i - 1]) >= valueOf(table[i]);
  if (sorted) return;
  struct Ranked {
    uint64_t key;
    uint32_t index;
  };
  std::vector<Ranked> ranked(n), out(n);
  std::array<std::array<uint32_t, 256>, 8> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t key = ~(static_cast<uint64_t>(valueOf(table[i])) ^ (uint64_t{1} << 63));  // larger: smaller
    ranked[i] = {key, static_cast<uint32_t>(i)};
    for (std::size_t d = 0; d < 8; ++d) ++counts[d][key >> (8 * d) & 0xFF];
  }
  for (std::size_t d = 0; d < 8; ++d) {
    std::array<uint32_t, 256>& count = counts[d];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // one digit for all
    uint32_t sum = 0;
    for (uint32_t& c : count) sum += std::exchange(c, sum);  // where each digit's keys begin
    for (const Ranked& r : ranked) out[count[r.key >> (8 * d) & 0xFF]++] = r;
    ranked.swap(out);
  }
  // Position i takes the entry that stood at ranked[i].index; a position
  // done points at itself.
  for (std::size_t i = 0; i < n; ++i) {
    if (ranked[i].index == i) continue;
    Entry held = std::move(table[i]);
    std::size_t at = i;
    for (;;) {
      std::size_t from = ranked[at].index;
      ranked[at].index = static_cast<uint32_t>(at);
      if (from == i) {
        table[at] = std::move(held);
        break;
      }
      table[at] = std::move(table[from]);
      at = from;
    }
  }
}

template <typename Entry>
void sortEntries(std::vector<Entry>& table, SortKey key) {
  if (key == SortKey::kSize) sortEntriesBy(table, [](const Entry& e) { return e.size(); });
  if (key == SortKey::kFiles) sortEntriesBy(table, [](const Entry& e) { return e.files(); });
}

}  // namespace

std::size_t tableCount(const PeriodStats& stats, TableKind kind) {
  switch (kind) {
    case TableKind::kAreas: return stats.areas.size();
    case TableKind::kLinks: return stats.links.size();
    case TableKind::kOrigins: return stats.origins.size();
    case TableKind::kDownlinks: return stats.downlinks.size();
    case TableKind::kNone: break;
  }
  return 0;
}

void sortTable(PeriodStats& stats, TableKind kind, SortKey key) {
  switch (kind) {
    case TableKind::kAreas: sortEntries(stats.areas, key); break;
    case TableKind::kLinks: sortEntries(stats.links, key); break;
    case TableKind::kOrigins: sortEntries(stats.origins, key); break;
    case TableKind::kDownlinks: sortEntries(stats.downlinks, key); break;
    case TableKind::kNone: break;
  }
}

PeriodCollector::PeriodCollector(PeriodStats& stats, const std::vector<FidoAddr>& ownAddresses,
                                 const util::Period& period, util::CalDate today)
    : stats_(stats), own_(ownAddresses), period_(period), today_(today) {
  for (std::size_t c = 0; c < upper_.size(); ++c) upper_[c] = util::upperChar866(static_cast<char>(c));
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
bool orderOf(const Table& table, const FidoAddr& addr, std::size_t* pos) {
  uint64_t key = addrKey(addr);
  uint32_t order = table.orderOf(key, addrHash(key));
  if (order == Table::kAbsent) return false;
  *pos = order;
  return true;
}

template <typename Table>
void moveOutLinks(const Table& table, std::vector<LinkStat>* out) {
  out->assign(table.size(), LinkStat{});
  table.forEachInOrder([&](uint32_t order, uint64_t key, const InOutStat& counts) {
    LinkStat& e = (*out)[order];
    static_cast<InOutStat&>(e) = counts;
    e.addr = addrOfKey(key);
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
    uint64_t word = storedWord(reinterpret_cast<const uint8_t*>(text) + 8 * w);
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
        folded |= uint64_t{static_cast<uint8_t>(upper_[word >> (8 * b) & 0xFF])} << (8 * b);
      word = folded;
    }
    key->words[w] = word;
  }
  *hash = areaHash(*key);
}

void PeriodCollector::fillAreaKey(std::string_view tag, AreaKey* key, uint64_t* hash) const {
  std::array<char, Str40::kMaxLen> text{};
  std::copy_n(tag.data(), std::min(tag.size(), text.size()), text.data());
  fillAreaKey(text.data(), tag.size(), key, hash);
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

bool PeriodCollector::findArea(std::string_view tag, std::size_t* pos) const {
  uint64_t hash = 0;
  AreaKey key;
  fillAreaKey(tag, &key, &hash);
  uint32_t order = areas_.orderOf(key, hash);
  if (order == decltype(areas_)::kAbsent) return false;
  *pos = order;
  return true;
}

bool PeriodCollector::findLink(TableKind kind, const FidoAddr& addr, std::size_t* pos) const {
  return orderOf(kind == TableKind::kOrigins ? origins_ : links_, addr, pos);
}

bool PeriodCollector::findDownlink(const FidoAddr& addr, std::size_t* pos) const {
  return orderOf(downlinks_, addr, pos);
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

constexpr std::size_t kMaxDescs = std::size_t{1} << 24;  // what AreaCounts::descAt holds

// Each word of the text loaded whole, the bytes past the text masked off,
// times a constant of its own: products that do not wait for each other.
uint32_t PeriodCollector::descHash(const char* text, std::size_t n) {
  uint64_t h = n * 0x94D049BB133111EBull;
  for (std::size_t w = 0; w * 8 < n; ++w) {
    uint64_t word = storedWord(reinterpret_cast<const uint8_t*>(text) + 8 * w);
    const std::size_t keep = std::min<std::size_t>(n - 8 * w, 8);
    word &= keep == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * keep)) - 1;
    h ^= word * (0x9E3779B97F4A7C15ull + 2 * w * 0x632BE59BD9B4E019ull);
  }
  return static_cast<uint32_t>(h ^ h >> 32);
}

uint32_t PeriodCollector::descHash(std::string_view desc) {
  std::array<char, tic::kTextFieldSize> padded{};  // room to the next word
  std::copy_n(desc.data(), std::min(desc.size(), padded.size() - 1), padded.data());
  return descHash(padded.data(), std::min(desc.size(), padded.size() - 1));
}

void PeriodCollector::describe(AreaCounts& area, std::string_view desc, uint32_t hash) {
  if (area.desc() != 0 && area.descHash == hash) return;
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

void PeriodCollector::add(const StatFigures& r) {
  if (r.area.empty()) return;
  const int32_t day = dayOfPeriod(r.stamp.year, r.stamp.month, r.stamp.day);
  if (day < 0) return;
  Lookup l;  // filled here
  keysOf(addrKey(r.to), addrKey(r.from), addrKey(r.origin), &l);
  fillAreaKey(r.area, &l.areaKey, &l.areaHash);
  l.area = r.area;
  l.desc = r.areaDesc;
  l.descHash = descHash(r.areaDesc);
  l.size = r.size;
  l.day = day;
  prefetchSlots(l);
  count(l);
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
      const uint8_t* r = records.data() + next * tic::kTicRecordSize;
      const std::span<const uint8_t> record(r, tic::kTicRecordSize);
      if (r[tic::kAreaOffset] == 0) continue;
      const int32_t day = dayOfPeriod(platform::getU16(record, tic::kStampOffset),
                                      platform::getU16(record, tic::kStampOffset + 2),
                                      platform::getU16(record, tic::kStampOffset + 4));
      if (day < 0) continue;
      Lookup& l = batch.lookups[batch.size++];
      keysOf(storedWord(r + tic::kToOffset), storedWord(r + tic::kFromOffset),
             storedWord(r + tic::kOriginOffset), &l);
      // The area field holds 255 bytes after its length: 40 are there to read.
      const char* area = reinterpret_cast<const char*>(r) + tic::kAreaOffset + 1;
      fillAreaKey(area, r[tic::kAreaOffset], &l.areaKey, &l.areaHash);
      l.area = std::string_view(area, r[tic::kAreaOffset]);
      // The description field too has 255 bytes after its length.
      l.desc = std::string_view(reinterpret_cast<const char*>(r) + tic::kAreaDescOffset + 1,
                                r[tic::kAreaDescOffset]);
      l.descHash = l.desc.empty() ? 0 : descHash(l.desc.data(), l.desc.size());
      l.size = static_cast<int32_t>(platform::getU32(record, tic::kSizeOffset));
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
    e.addr = addrOfKey(key);
    e.sizeTotal = counts.sizeTotal;
    e.fileCount = counts.fileCount;
  });
}

unsigned statReadThreads() { return util::workerThreads(); }

namespace {

constexpr std::size_t kBlockRecords = 256;  // about 140 KB a read, as a plain copy reads

// One thread's share of the store: the records from begin to end, read
// through a handle of its own and counted into a collector of its own.
struct StorePart {
  uint64_t begin = 0, end = 0;
  std::unique_ptr<platform::File> file;
  PeriodStats stats;
  std::unique_ptr<PeriodCollector> collector;
  int error = 0;  // a failed seek or read, for the main thread to raise
  const char* failed = nullptr;
};

// Reads and counts the part in large blocks; an I/O failure stops it and
// stays in part.error. Stops early when the store was cut short meanwhile.
void countPart(StorePart& part) {
  std::vector<uint8_t> block(kBlockRecords * tic::kTicRecordSize);
  if (int e = part.file->seek(static_cast<int64_t>(part.begin * tic::kTicRecordSize)); e != 0) {
    part.error = e, part.failed = "seek ";
    return;
  }
  for (uint64_t next = part.begin; next < part.end;) {
    std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(part.end - next, kBlockRecords)) * tic::kTicRecordSize;
    std::size_t have = 0;
    while (have < want) {
      std::size_t got = 0;
      if (int e = part.file->read(block.data() + have, want - have, &got); e != 0) {
        part.error = e, part.failed = "read ";
        return;
      }
      if (got == 0) break;
      have += got;
    }
    std::size_t records = have / tic::kTicRecordSize;
    part.collector->addStored(std::span<const uint8_t>(block.data(), records * tic::kTicRecordSize));
    if (have < want) return;
    next += records;
  }
}

}  // namespace

bool readPeriodStats(platform::Platform& platform, util::LogFile& log, const util::MainConfig& config,
                     const util::Period& period, util::CalDate today, PeriodStats* stats,
                     std::string_view statPath, unsigned threads, int* openError) {
  log.logLine(msg::kReadingStats);
  const std::string path(statPath);
  std::unique_ptr<platform::File> file;
  if (int err = platform.fs.open(path, {platform::OpenMode::kRead}, &file); err != 0) {
    if (openError != nullptr) *openError = err;
    log.logLine(msg::kNoStats);
    return false;
  }
  int64_t size = 0;
  platform::requireIo(file->size(&size), "size of " + path);
  const uint64_t count = static_cast<uint64_t>(size) / tic::kTicRecordSize;  // a torn tail is not read
  if (threads == 0) threads = statReadThreads();
  // Each thread gets some 4,000 records at least.
  threads = static_cast<unsigned>(std::clamp<uint64_t>(count / (16 * kBlockRecords), 1, threads));

  // The first part reads through the store's handle; the others open their
  // own, and every handle stays open until all parts are counted (closing
  // one would drop the process's lock on the store).
  std::vector<StorePart> parts(threads);
  parts[0].file = std::move(file);
  for (unsigned i = 1; i < threads; ++i) {
    if (platform.fs.open(path, {platform::OpenMode::kRead}, &parts[i].file) != 0) {
      parts.resize(i);  // fewer threads then
      break;
    }
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i].begin = count * i / parts.size();
    parts[i].end = count * (i + 1) / parts.size();
    parts[i].collector = std::make_unique<PeriodCollector>(parts[i].stats, config.ownAddresses, period, today);
  }
  {
    std::vector<std::jthread> workers;
    for (std::size_t i = 1; i < parts.size(); ++i)
      workers.emplace_back([&part = parts[i]] { countPart(part); });
    countPart(parts[0]);
  }  // joined
  for (StorePart& part : parts)
    platform::requireIo(part.error, part.failed == nullptr ? path : part.failed + path);

  // Neighbouring parts merge pairwise, the pairs of a round at once, each
  // taking in the stretch that follows its own, until the first part holds
  // the whole store.
  for (std::size_t step = 1; step < parts.size(); step *= 2) {
    auto mergePair = [&parts, step](std::size_t first) {
      const PeriodCollector* later = parts[first + step].collector.get();
      parts[first].collector->merge(std::span(&later, 1));
    };
    std::vector<std::jthread> mergers;
    for (std::size_t first = 2 * step; first + step < parts.size(); first += 2 * step)
      mergers.emplace_back(mergePair, first);
    mergePair(0);
  }  // each round joined
  parts[0].collector->finish();
  *stats = std::move(parts[0].stats);
  for (StorePart& part : parts) part.file->close();  // read only: nothing to lose
  return true;
}

}  // namespace report
