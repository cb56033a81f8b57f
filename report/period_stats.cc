#include "report/period_stats.h"

#include <algorithm>

#include "app/text_util.h"
#include "report/messages.h"
#include "tic/stat_store.h"

namespace report {

namespace {

uint64_t addrKey(const FidoAddr& a) {
  auto part = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return part(a.zone) << 48 | part(a.net) << 32 | part(a.node) << 16 | part(a.point);
}

// Finds the entry of key or appends a new one made by make(); answers its position.
template <typename Table, typename Key, typename Make>
std::size_t findOrAppend(Table& table, std::unordered_map<Key, std::size_t>& index, const Key& key,
                         Make make) {
  auto [it, inserted] = index.try_emplace(key, table.size());
  if (inserted) table.push_back(make());
  return it->second;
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
                                 const tic::Period& period, tic::CalDate today)
    : stats_(stats), own_(ownAddresses), period_(period), today_(today) {
  for (const FidoAddr& a : own_) ownSet_.insert(addrKey(a));
  keyScratch_.reserve(Str40::kMaxLen);
}

const std::string& PeriodCollector::areaKey(std::string_view tag) const {
  keyScratch_.assign(tag.substr(0, std::min(tag.size(), Str40::kMaxLen)));
  for (char& c : keyScratch_) c = app::upperChar866(c);
  return keyScratch_;
}

bool PeriodCollector::findArea(std::string_view tag, std::size_t* pos) const {
  auto it = areaIndex_.find(areaKey(tag));
  if (it == areaIndex_.end()) return false;
  *pos = it->second;
  return true;
}

bool PeriodCollector::findLink(TableKind kind, const FidoAddr& addr, std::size_t* pos) const {
  const auto& index = kind == TableKind::kOrigins ? originIndex_ : linkIndex_;
  auto it = index.find(addrKey(addr));
  if (it == index.end()) return false;
  *pos = it->second;
  return true;
}

bool PeriodCollector::findDownlink(const FidoAddr& addr, std::size_t* pos) const {
  auto it = downlinkIndex_.find(addrKey(addr));
  if (it == downlinkIndex_.end()) return false;
  *pos = it->second;
  return true;
}

bool PeriodCollector::isOwnAddress(const FidoAddr& addr) const { return ownSet_.count(addrKey(addr)) != 0; }

bool PeriodCollector::isIncoming(const FidoAddr& from) const {
  if (own_.empty() || own_.front().zone == 0) return true;
  return !isOwnAddress(from);
}

void PeriodCollector::add(const StatFigures& r) {
  if (r.area.empty()) return;
  if (!tic::inPeriod(r.stamp, today_, period_)) return;

  std::size_t downPos = findOrAppend(stats_.downlinks, downlinkIndex_, addrKey(r.to), [&] {
    DownlinkStat e;
    e.addr = r.to;
    return e;
  });
  DownlinkStat& down = stats_.downlinks[downPos];
  down.sizeTotal += r.size;
  down.fileCount += 1;

  const std::string& key = areaKey(r.area);
  std::size_t areaPos = findOrAppend(stats_.areas, areaIndex_, key, [&] {
    AreaStat e;
    e.name = Str40(r.area);
    return e;
  });
  auto newLink = [](const FidoAddr& a) {
    LinkStat e;
    e.addr = a;
    return e;
  };
  std::size_t linkPos = findOrAppend(stats_.links, linkIndex_, addrKey(r.from), [&] { return newLink(r.from); });
  std::size_t originPos =
      findOrAppend(stats_.origins, originIndex_, addrKey(r.origin), [&] { return newLink(r.origin); });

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
  tic::TicRecord rec;
  while (reader.next(&rec)) {
    collector.add(StatFigures{rec.area.view(), rec.from, rec.origin, rec.to, rec.size, rec.stamp});
  }
  reader.close();
  return true;
}

}  // namespace report
