#include "report/period_stats.h"

#include <algorithm>
#include <span>

#include "app/text_util.h"
#include "platform/coding.h"
#include "report/messages.h"
#include "tic/stat_store.h"

namespace report {

namespace {

uint64_t addrKey(const FidoAddr& a) {
  auto part = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return part(a.zone) << 48 | part(a.net) << 32 | part(a.node) << 16 | part(a.point);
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

StatFigures statFiguresOf(const tic::TicRecordBytes& bytes) {
  std::span<const uint8_t> b(bytes);
  auto addrAt = [&](std::size_t at) {
    return FidoAddr{static_cast<int16_t>(platform::getU16(b, at)), static_cast<int16_t>(platform::getU16(b, at + 2)),
                    static_cast<int16_t>(platform::getU16(b, at + 4)), static_cast<int16_t>(platform::getU16(b, at + 6))};
  };
  StatFigures f;
  f.from = addrAt(tic::kFromOffset);
  f.origin = addrAt(tic::kOriginOffset);
  f.to = addrAt(tic::kToOffset);
  // The length byte says how many of the 255 text bytes carry the tag.
  f.area = std::string_view(reinterpret_cast<const char*>(bytes.data()) + tic::kAreaOffset + 1,
                            bytes[tic::kAreaOffset]);
  f.size = static_cast<int32_t>(platform::getU32(b, tic::kSizeOffset));
  std::size_t at = tic::kStampOffset;
  for (uint16_t* field : {&f.stamp.year, &f.stamp.month, &f.stamp.day, &f.stamp.hour, &f.stamp.minute,
                          &f.stamp.second}) {
    *field = platform::getU16(b, at);
    at += 2;
  }
  return f;
}

PeriodCollector::PeriodCollector(PeriodStats& stats, const std::vector<FidoAddr>& ownAddresses,
                                 const tic::Period& period, tic::CalDate today)
    : stats_(stats), own_(ownAddresses), period_(period), today_(today) {
  for (std::size_t c = 0; c < upper_.size(); ++c) upper_[c] = app::upperChar866(static_cast<char>(c));
}

std::string_view PeriodCollector::areaKey(std::string_view tag) const {
  // Built in a local buffer: stores through a char member could alias every
  // other member, and the loop would reload them all.
  std::size_t n = std::min(tag.size(), Str40::kMaxLen);
  const char* table = upper_.data();
  std::array<char, Str40::kMaxLen> key;
  for (std::size_t i = 0; i < n; ++i) key[i] = table[static_cast<unsigned char>(tag[i])];
  std::copy_n(key.begin(), n, keyScratch_.begin());
  return std::string_view(keyScratch_.data(), n);
}

namespace {

uint64_t addrHash(const FidoAddr& a) { return FlatIndex::mix(addrKey(a)); }

// The key's bytes eight at a time, then mixed; equal keys hash equal.
uint64_t keyHash(std::string_view key) {
  uint64_t h = key.size();
  for (std::size_t at = 0; at < key.size(); at += 8) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < 8 && at + i < key.size(); ++i)
      word |= static_cast<uint64_t>(static_cast<unsigned char>(key[at + i])) << (8 * i);
    h = FlatIndex::mix(h ^ word);
  }
  return h;
}

template <typename Table>
FlatIndex::Slot findAddr(const FlatIndex& index, const Table& table, const FidoAddr& addr, uint64_t hash) {
  return index.find(hash, [&](uint32_t pos) { return table[pos].addr == addr; });
}

// The position of the entry of addr in table, appended when new.
template <typename Table>
std::size_t findOrAppend(FlatIndex& index, Table& table, const FidoAddr& addr) {
  uint64_t hash = addrHash(addr);
  FlatIndex::Slot slot = findAddr(index, table, addr, hash);
  if (slot.position != FlatIndex::kAbsent) return slot.position;
  index.set(slot, hash, static_cast<uint32_t>(table.size()));
  table.emplace_back();
  table.back().addr = addr;
  return table.size() - 1;
}

}  // namespace

FlatIndex::Slot PeriodCollector::findAreaKey(std::string_view key, uint64_t hash) const {
  return areaIndex_.find(hash, [&](uint32_t pos) { return areaKeys_[pos].view() == key; });
}

bool PeriodCollector::findArea(std::string_view tag, std::size_t* pos) const {
  std::string_view key = areaKey(tag);
  FlatIndex::Slot slot = findAreaKey(key, keyHash(key));
  if (slot.position == FlatIndex::kAbsent) return false;
  *pos = slot.position;
  return true;
}

bool PeriodCollector::findLink(TableKind kind, const FidoAddr& addr, std::size_t* pos) const {
  const std::vector<LinkStat>& table = kind == TableKind::kOrigins ? stats_.origins : stats_.links;
  const FlatIndex& index = kind == TableKind::kOrigins ? originIndex_ : linkIndex_;
  FlatIndex::Slot slot = findAddr(index, table, addr, addrHash(addr));
  if (slot.position == FlatIndex::kAbsent) return false;
  *pos = slot.position;
  return true;
}

bool PeriodCollector::findDownlink(const FidoAddr& addr, std::size_t* pos) const {
  FlatIndex::Slot slot = findAddr(downlinkIndex_, stats_.downlinks, addr, addrHash(addr));
  if (slot.position == FlatIndex::kAbsent) return false;
  *pos = slot.position;
  return true;
}

bool PeriodCollector::isOwnAddress(const FidoAddr& addr) const {
  // At most a hundred, and most records come from others: the main address
  // is tried first.
  return std::find(own_.begin(), own_.end(), addr) != own_.end();
}

bool PeriodCollector::isIncoming(const FidoAddr& from) const {
  if (own_.empty() || own_.front().zone == 0) return true;
  return !isOwnAddress(from);
}

bool PeriodCollector::datesInPeriod(const tic::DateTimeRec& stamp) {
  uint64_t date = uint64_t{stamp.year} << 32 | uint64_t{stamp.month} << 16 | stamp.day;
  DateAnswer& a = dateCache_[FlatIndex::mix(date) & (dateCache_.size() - 1)];
  if (a.date != date) a = DateAnswer{date, tic::inPeriod(stamp, today_, period_)};
  return a.in;
}

void PeriodCollector::add(const StatFigures& r) {
  if (r.area.empty()) return;
  if (!datesInPeriod(r.stamp)) return;

  DownlinkStat& down = stats_.downlinks[findOrAppend(downlinkIndex_, stats_.downlinks, r.to)];
  down.sizeTotal += r.size;
  down.fileCount += 1;

  std::string_view key = areaKey(r.area);
  uint64_t hash = keyHash(key);
  FlatIndex::Slot slot = findAreaKey(key, hash);
  std::size_t areaPos = slot.position;
  if (slot.position == FlatIndex::kAbsent) {
    areaPos = stats_.areas.size();
    areaIndex_.set(slot, hash, static_cast<uint32_t>(areaPos));
    AreaStat e;
    e.name = Str40(r.area);
    stats_.areas.push_back(e);
    AreaKey k;
    std::copy(key.begin(), key.end(), k.bytes.begin());
    k.size = static_cast<uint8_t>(key.size());
    areaKeys_.push_back(k);
  }
  std::size_t linkPos = findOrAppend(linkIndex_, stats_.links, r.from);
  std::size_t originPos = findOrAppend(originIndex_, stats_.origins, r.origin);

  AreaStat& area = stats_.areas[areaPos];
  LinkStat& link = stats_.links[linkPos];
  LinkStat& origin = stats_.origins[originPos];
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

bool readPeriodStats(platform::Platform& platform, app::LogFile& log, const app::MainConfig& config,
                     const tic::Period& period, tic::CalDate today, PeriodStats* stats,
                     std::string_view statPath) {
  log.logLine(msg::kReadingStats);
  tic::StatReader reader;
  if (!reader.open(platform.fs, statPath)) {
    log.logLine(msg::kNoStats);
    return false;
  }
  PeriodCollector collector(*stats, config.ownAddresses, period, today);
  tic::TicRecordBytes bytes;
  while (reader.nextBytes(&bytes)) collector.add(statFiguresOf(bytes));
  reader.close();
  return true;
}

}  // namespace report
