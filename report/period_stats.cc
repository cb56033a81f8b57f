#include "report/period_stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "util/text_util.h"
#include "report/messages.h"
#include "tic/stat_store.h"

namespace report {

namespace {

uint64_t addrKey(const FidoAddr& a) {
  auto part = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return part(a.zone) << 48 | part(a.net) << 32 | part(a.node) << 16 | part(a.point);
}

FidoAddr addrOfKey(uint64_t key) {
  auto part = [key](int shift) { return static_cast<int16_t>(static_cast<uint16_t>(key >> shift)); };
  return FidoAddr{part(48), part(32), part(16), part(0)};
}

template <typename Entry>
void sortEntries(std::vector<Entry>& table, SortKey key) {
  if (key == SortKey::kSize) {
    std::stable_sort(table.begin(), table.end(),
                     [](const Entry& a, const Entry& b) { return a.size() > b.size(); });
  } else if (key == SortKey::kFiles) {
    std::stable_sort(table.begin(), table.end(),
                     [](const Entry& a, const Entry& b) { return a.files() > b.files(); });
  }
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
  table.forEach([&](uint32_t order, uint64_t key, const InOutStat& counts) {
    LinkStat& e = (*out)[order];
    static_cast<InOutStat&>(e) = counts;
    e.addr = addrOfKey(key);
  });
}

}  // namespace

// Each word of the text is loaded once: folded to upper case, stored, and
// taken into the hash (the key's size, then its words that carry text,
// folded and mixed).
PeriodCollector::AreaKey PeriodCollector::areaKey(std::string_view tag, uint64_t* hash) const {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  AreaKey key;
  std::size_t n = std::min(tag.size(), Str40::kMaxLen);
  key.size = n;
  uint64_t h = n;
  for (std::size_t w = 0; w * 8 < n; ++w) {
    uint64_t word = 0;
    std::size_t rest = n - w * 8;
    if (rest >= 8) {
      std::memcpy(&word, tag.data() + w * 8, 8);
    } else if (std::endian::native == std::endian::little && n >= 8) {
      // The last eight bytes of the text, the ones before this word shifted out.
      std::memcpy(&word, tag.data() + n - 8, 8);
      word >>= 8 * (8 - rest);
    } else {
      std::memcpy(&word, tag.data() + w * 8, rest);  // zeros after the text
    }
    if ((word & kHigh) == 0) {
      // Plain ASCII: the bytes from 'a' to 'z' lose 0x20, eight at a time
      // (no byte carries into the next: every byte is below 0x80).
      uint64_t fromA = word + kOnes * (0x80 - 'a');
      uint64_t pastZ = word + kOnes * (0x80 - 'z' - 1);
      word -= (fromA & ~pastZ & kHigh) >> 2;
    } else {
      char bytes[8];
      std::memcpy(bytes, &word, 8);
      for (char& c : bytes) c = upper_[static_cast<unsigned char>(c)];
      std::memcpy(&word, bytes, 8);
    }
    key.words[w] = word;
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  *hash = mix(h);
  return key;
}

bool PeriodCollector::findArea(std::string_view tag, std::size_t* pos) const {
  uint64_t hash = 0;
  AreaKey key = areaKey(tag, &hash);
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

bool PeriodCollector::isOwnAddress(const FidoAddr& addr) const {
  return std::find(own_.begin(), own_.end(), addr) != own_.end();
}

bool PeriodCollector::isIncoming(const FidoAddr& from) const {
  if (own_.empty() || own_.front().zone == 0) return true;
  return !isOwnAddress(from);
}

bool PeriodCollector::datesInPeriod(const util::DateTimeRec& stamp) {
  uint64_t date = uint64_t{stamp.year} << 32 | uint64_t{stamp.month} << 16 | stamp.day;
  // Days in a row take slots in a row.
  std::size_t slot = (stamp.day + 31u * stamp.month + 372u * stamp.year) & (dateCache_.size() - 1);
  DateAnswer& a = dateCache_[slot];
  if (a.date != date) a = DateAnswer{date, util::inPeriod(stamp, today_, period_)};
  return a.in;
}

void PeriodCollector::add(const StatFigures& r) {
  if (r.area.empty()) return;
  if (!datesInPeriod(r.stamp)) return;

  // The four lookups are independent: their first slots load together,
  // and the largest table, the areas', is looked into last.
  uint64_t toKey = addrKey(r.to), fromKey = addrKey(r.from), originKey = addrKey(r.origin);
  uint64_t toHash = addrHash(toKey), fromHash = addrHash(fromKey), originHash = addrHash(originKey);
  downlinks_.prefetch(toHash);
  links_.prefetch(fromHash);
  origins_.prefetch(originHash);
  uint64_t areaHash = 0;
  AreaKey key = areaKey(r.area, &areaHash);
  areas_.prefetch(areaHash);

  DownlinkCounts& down = downlinks_.findOrAdd(toKey, toHash, [] { return DownlinkCounts{}; });
  down.sizeTotal += r.size;
  down.fileCount += 1;

  auto newLink = [] { return InOutStat{}; };
  InOutStat& link = links_.findOrAdd(fromKey, fromHash, newLink);
  InOutStat& origin = origins_.findOrAdd(originKey, originHash, newLink);
  InOutStat& area = areas_.findOrAdd(key, areaHash, [&] {
    areaNames_.emplace_back(r.area);
    return InOutStat{};
  });

  PeriodTotals& t = stats_.totals;
  if (isIncoming(r.from)) {
    area.sizeIn += r.size, link.sizeIn += r.size, origin.sizeIn += r.size, t.sizeIn += r.size;
    area.filesIn += 1, link.filesIn += 1, origin.filesIn += 1, t.filesIn += 1;
  } else {
    area.sizeOut += r.size, link.sizeOut += r.size, origin.sizeOut += r.size, t.sizeOut += r.size;
    area.filesOut += 1, link.filesOut += 1, origin.filesOut += 1, t.filesOut += 1;
  }
  t.totalSize += r.size;
  t.totalFiles += 1;
}

void PeriodCollector::finish() {
  stats_.areas.assign(areas_.size(), AreaStat{});
  areas_.forEach([&](uint32_t order, const AreaKey&, const InOutStat& counts) {
    AreaStat& e = stats_.areas[order];
    static_cast<InOutStat&>(e) = counts;
    e.name = areaNames_[order];
  });
  moveOutLinks(links_, &stats_.links);
  moveOutLinks(origins_, &stats_.origins);
  stats_.downlinks.assign(downlinks_.size(), DownlinkStat{});
  downlinks_.forEach([&](uint32_t order, uint64_t key, const DownlinkCounts& counts) {
    DownlinkStat& e = stats_.downlinks[order];
    e.addr = addrOfKey(key);
    e.sizeTotal = counts.sizeTotal;
    e.fileCount = counts.fileCount;
  });
}

bool readPeriodStats(platform::Platform& platform, util::LogFile& log, const util::MainConfig& config,
                     const util::Period& period, util::CalDate today, PeriodStats* stats,
                     std::string_view statPath) {
  log.logLine(msg::kReadingStats);
  tic::StatReader reader;
  if (!reader.open(platform.fs, statPath)) {
    log.logLine(msg::kNoStats);
    return false;
  }
  PeriodCollector collector(*stats, config.ownAddresses, period, today);
  for (auto view = reader.nextView(); !view.empty(); view = reader.nextView())
    collector.add(tic::decodeTicFigures(tic::TicRecordView(view.data(), tic::kTicRecordSize)));
  collector.finish();
  reader.close();
  return true;
}

}  // namespace report
