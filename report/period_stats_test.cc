/*
 * Checks how tic records turn into the period's statistics: which records count, how area names
 * merge, which direction a file takes and how a table is sorted. Some tests go the whole way,
 * encoding records into stat.fk and reading them back with readPeriodStats; others feed a
 * PeriodCollector or call sortTable directly. The fixture's period, today and config steer the
 * result, so a test that narrows the period does so before it collects. Entries are checked by
 * position, which works because the tables keep the order in which their keys first occurred until
 * sortTable reorders them.
 */
#include "report/period_stats.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "report/messages.h"
#include "report/testing/report_fixture.h"
#include "tic/tic_record.h"

namespace report {
namespace {

using testing::addr;
using testing::stampOf;
using testing::ticRecord;

class PeriodStatsTest : public testing::ReportFixture {
 protected:
  // The tail goes in raw behind the last whole record, so a test can end the store with a torn
  // one.
  void writeStore(const std::vector<tic::TicRecord>& records, std::string_view tail = {}) {
    std::string bytes;
    for (const tic::TicRecord& r : records) {
      tic::TicRecordBytes b = tic::encodeTicRecord(r);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    bytes += tail;
    dir.write("stat.fk", bytes);
  }
  bool read() {
    return readPeriodStats(platform, log, config, period, today, &stats, dir.file("stat.fk"));
  }
};

TEST_F(PeriodStatsTest, CountsTheFourTablesAndTotals) {
  writeStore(testing::smallStore());
  ASSERT_TRUE(read());
  EXPECT_TRUE(logged(msg::kReadingStats));

  ASSERT_EQ(stats.areas.size(), 2u);
  EXPECT_EQ(stats.areas[0].name.str(), "R50.STAT");  // the first record's letter case
  EXPECT_EQ(stats.areas[0].sizeIn, 4096);
  EXPECT_EQ(stats.areas[0].filesIn, 2);
  EXPECT_EQ(stats.areas[0].sizeOut, 0);
  EXPECT_EQ(stats.areas[1].name.str(), "SU.FILES");
  EXPECT_EQ(stats.areas[1].sizeOut, 2048);
  EXPECT_EQ(stats.areas[1].filesOut, 1);

  ASSERT_EQ(stats.links.size(), 3u);
  EXPECT_EQ(stats.links[0].addr, addr(2, 5020, 10));
  EXPECT_EQ(stats.links[1].addr, addr(2, 5020, 20));
  // The third record comes from 2:5020/1, which counts as an own address here, so its 2048 bytes
  // are outgoing and sizeIn stays 0.
  EXPECT_EQ(stats.links[2].addr, addr(2, 5020, 1));
  EXPECT_EQ(stats.links[2].sizeOut, 2048);
  EXPECT_EQ(stats.links[2].sizeIn, 0);

  ASSERT_EQ(stats.origins.size(), 2u);
  EXPECT_EQ(stats.origins[0].sizeIn, 4096);
  EXPECT_EQ(stats.origins[1].filesOut, 1);

  ASSERT_EQ(stats.downlinks.size(), 2u);
  EXPECT_EQ(stats.downlinks[0].addr, addr(2, 5020, 1));
  EXPECT_EQ(stats.downlinks[0].size(), 4096);
  EXPECT_EQ(stats.downlinks[0].files(), 2);
  EXPECT_EQ(stats.downlinks[1].size(), 2048);

  const PeriodTotals& t = stats.totals;
  EXPECT_EQ(t.totalSize, 6144);
  EXPECT_EQ(t.totalFiles, 3);
  EXPECT_EQ(t.sizeIn, 4096);
  EXPECT_EQ(t.filesIn, 2);
  EXPECT_EQ(t.sizeOut, 2048);
  EXPECT_EQ(t.filesOut, 1);
}

TEST_F(PeriodStatsTest, MissingStoreIsReportedAndAnswersFalse) {
  // No writeStore ran before this, so there is no stat.fk to read.
  EXPECT_FALSE(read());
  EXPECT_TRUE(logged(msg::kNoStats));
  EXPECT_TRUE(stats.areas.empty());
}

TEST_F(PeriodStatsTest, DamagedRecordsNeitherCrashNorReadPastAField) {
  // Garbage lengths and dates, a negative size and a torn tail.
  tic::TicRecord a = ticRecord(std::string(255, 'A'), addr(-1, -1, -1, -1), addr(2, 1, 1), addr(0, 0, 0), -500,
                               stampOf(65535, 13, 99));  // invalid date: counts as today
  // Month 0 and day 0 make no valid date either, yet the record still counts: -500 + 100 gives the
  // total of -400 below.
  tic::TicRecord b = ticRecord("B", addr(2, 1, 1), addr(2, 1, 1), addr(0, 0, 0), 100, stampOf(2002, 0, 0));
  // 100 bytes are less than one record of 552, so the tail must not show up as a third file in
  // totalFiles.
  writeStore({a, b}, std::string(100, '\xFF'));
  std::string bytes = dir.read("stat.fk");
  // Adding 552, one whole record, moves from a's length byte to b's. The false length is patched
  // into the encoded bytes because the string "B" itself is only one character long.
  bytes[tic::kAreaOffset + 552] = '\xFF';  // b's area length claims 255 bytes of zeros and "B"
  dir.write("stat.fk", bytes);

  ASSERT_TRUE(read());
  ASSERT_EQ(stats.areas.size(), 2u);
  EXPECT_EQ(stats.areas[0].name.size(), 40u);
  EXPECT_EQ(stats.areas[0].sizeIn, -500);
  EXPECT_EQ(stats.totals.totalFiles, 2);
  EXPECT_EQ(stats.totals.totalSize, -400);
}

TEST_F(PeriodStatsTest, PeriodBoundsAreInclusive) {
  // Must be set before collect. With today at 2002-12-21 the period runs from the 16th (5 days
  // back) to the 19th (2 days back).
  period = util::makePeriod(today, 5, 2);
  collect({
      ticRecord("A", {}, {}, {}, 1, stampOf(2002, 12, 16)),  // 5 days: in
      ticRecord("B", {}, {}, {}, 1, stampOf(2002, 12, 15)),  // 6 days: out
      ticRecord("C", {}, {}, {}, 1, stampOf(2002, 12, 19)),  // 2 days: in
      ticRecord("D", {}, {}, {}, 1, stampOf(2002, 12, 20)),  // 1 day: out
      ticRecord("E", {}, {}, {}, 1, stampOf(2002, 12, 22)),  // tomorrow: out
  });
  ASSERT_EQ(stats.areas.size(), 2u);
  EXPECT_EQ(stats.areas[0].name.str(), "A");
  EXPECT_EQ(stats.areas[1].name.str(), "C");
}

TEST_F(PeriodStatsTest, AreaKeysIgnoreCaseAndCutAtForty) {
  std::string long1 = std::string(40, 'x') + "ONE";
  std::string long2 = std::string(40, 'X') + "TWO";
  // The sizes 1, 2, 4 and 8 make each sum tell which records merged: 3 is the two long names, 12
  // the two Cyrillic ones.
  collect({ticRecord(long1, {}, {}, {}, 1), ticRecord(long2, {}, {}, {}, 2),
           ticRecord("\xA0\xAF\xE0\xEF", {}, {}, {}, 4), ticRecord("\x80\x8F\x90\x9F", {}, {}, {}, 8)});
  ASSERT_EQ(stats.areas.size(), 2u);
  EXPECT_EQ(stats.areas[0].name.str(), std::string(40, 'x'));
  EXPECT_EQ(stats.areas[0].size(), 3);
  EXPECT_EQ(stats.areas[1].name.str(), "\xA0\xAF\xE0\xEF");  // Cyrillic small letters match capitals
  EXPECT_EQ(stats.areas[1].size(), 12);
}


TEST_F(PeriodStatsTest, OnlyLettersFoldInAreaKeys) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // In the second case each left byte is exactly 0x20 above its right one (0x60 and 0x40, 0x7B and
  // 0x5B), the same distance as between small and capital letters, so a range one too wide would
  // join them. The last case passes the length 4 because a plain literal would end at the zero
  // byte.
  const Case cases[] = {
      {"az.file.echo.abcdefgh", "AZ.FILE.ECHO.ABCDEFGH", true},
      {"`{", "@[", false},                    // the neighbours of a-z and A-Z stay apart
      {"R50.\xA0\xE0.files", "r50.\x80\x90.FILES", true},  // one word with ASCII and Cyrillic
      {"R50.\xF0\xB0", "R50.\xF1\x80", false},  // bytes outside the small letters stay
      {"ABC", std::string("ABC\0", 4), false},  // a trailing zero byte is a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    PeriodStats s;
    PeriodCollector collector(s, config.ownAddresses, period, today);
    collector.add(StatFigures{c.a, {}, {}, {}, 1, stampOf(2002, 12, 21)});
    collector.add(StatFigures{c.b, {}, {}, {}, 1, stampOf(2002, 12, 21)});
    // 99 is neither expected position, so the check fails if findArea answers true without setting
    // pos.
    std::size_t pos = 99;
    // The lookup comes before finish(), so areas must be findable while records are still being
    // added.
    EXPECT_TRUE(collector.findArea(c.b, &pos));
    EXPECT_EQ(pos, c.same ? 0u : 1u);
    collector.finish();
    EXPECT_EQ(s.areas.size(), c.same ? 1u : 2u);
  }
}
TEST_F(PeriodStatsTest, DirectionFollowsTheOwnAddresses) {
  struct Case {
    std::vector<FidoAddr> own;
    FidoAddr from;
    bool incoming;
  };
  // A file is outgoing when its from address equals an own address in zone, net, node and point.
  // The last case is the exception: a first own address with zone 0 matches nothing, even an
  // identical from, while the third case shows that an all-zero address listed second does match.
  const Case cases[] = {
      {{}, addr(0, 0, 0), true},                               // no ADDRESS line
      {{addr(2, 5020, 1)}, addr(0, 0, 0), true},               // zero from, not configured
      {{addr(2, 5020, 1), addr(0, 0, 0)}, addr(0, 0, 0), false},  // zero configured
      {{addr(2, 5020, 1), addr(2, 5020, 1, 5)}, addr(2, 5020, 1, 5), false},
      {{addr(2, 5020, 1)}, addr(2, 5020, 1, 1), true},         // all four parts compare
      {{addr(0, 5020, 1)}, addr(0, 5020, 1), true},            // main address without zone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    PeriodStats s;
    PeriodCollector collector(s, c.own, period, today);
    collector.add(StatFigures{"A", c.from, {}, {}, 10, stampOf(2002, 12, 21)});
    collector.finish();
    EXPECT_EQ(s.totals.filesIn, c.incoming ? 1 : 0);
    EXPECT_EQ(s.totals.filesOut, c.incoming ? 0 : 1);
    EXPECT_EQ(s.links[0].sizeIn, c.incoming ? 10 : 0);
    EXPECT_EQ(s.origins[0].sizeOut, c.incoming ? 0 : 10);
  }
}

// 70000 files exceed the 65535 of a 16-bit count, and 70000 * 2000000000 = 140000000000000 exceeds
// 32 bits, although one size alone still fits.
TEST_F(PeriodStatsTest, CountsDoNotWrapAt16Or32Bits) {
  PeriodCollector collector(stats, config.ownAddresses, period, today);
  for (int i = 0; i < 70000; ++i)
    collector.add(StatFigures{"BIG", addr(2, 1, 1), {}, {}, 2000000000, stampOf(2002, 12, 21)});
  collector.finish();
  EXPECT_EQ(stats.areas[0].filesIn, 70000);
  // The braces make the product 64-bit; two int operands would overflow.
  EXPECT_EQ(stats.areas[0].sizeIn, int64_t{70000} * 2000000000);
  EXPECT_EQ(stats.totals.totalSize, int64_t{70000} * 2000000000);
  EXPECT_EQ(stats.downlinks[0].files(), 70000);
}

// The exchange sort the order is defined by: passes over the table that
// swap neighbours whenever the left value is smaller.
std::vector<int> exchangeSorted(std::vector<std::pair<int64_t, int>> v) {
  // The strict comparison leaves equal neighbours in place, which makes the result stable: values
  // 1, 2, 2 with ids 0, 1, 2 come out as 1, 2, 0. Each pass carries the smallest remaining value
  // to the end, so as many passes as entries are enough.
  for (std::size_t pass = 0; pass < v.size(); ++pass)
    for (std::size_t j = 0; j + 1 < v.size(); ++j)
      if (v[j].first < v[j + 1].first) std::swap(v[j], v[j + 1]);
  std::vector<int> ids;
  for (auto& p : v) ids.push_back(p.second);
  return ids;
}

TEST_F(PeriodStatsTest, SortIsStableNonIncreasingAndStays) {
  // The fixed seed gives the same tables on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    PeriodStats s;
    std::vector<std::pair<int64_t, int>> bySize, byFiles;
    for (int i = 0; i < 60; ++i) {
      AreaStat e;
      e.name = "A" + std::to_string(i);
      // Sizes can sum to only six values (0 to 5000 in thousands) and files to four (-1 to 2), so
      // 60 entries are full of ties and an unstable sort would show.
      e.sizeIn = static_cast<int64_t>(rng() % 5) * 1000;
      e.sizeOut = static_cast<int64_t>(rng() % 2) * 1000;
      e.filesIn = rng() % 3;
      // The cast comes before the minus because rng() is unsigned.
      e.filesOut = -static_cast<int64_t>(rng() % 2);  // negative sums too
      s.areas.push_back(e);
      bySize.push_back({e.size(), i});
    }
    sortTable(s, TableKind::kAreas, SortKey::kSize);
    std::vector<int> got;
    // The name carries the entry's original index, "A17" giving 17, so the order can be compared
    // with the ids of exchangeSorted.
    for (const AreaStat& e : s.areas) got.push_back(std::stoi(e.name.str().substr(1)));
    EXPECT_EQ(got, exchangeSorted(bySize));

    // A second sort by files starts from the order the first one left.
    for (std::size_t i = 0; i < s.areas.size(); ++i)
      byFiles.push_back({s.areas[i].files(), std::stoi(s.areas[i].name.str().substr(1))});
    sortTable(s, TableKind::kAreas, SortKey::kFiles);
    got.clear();
    for (const AreaStat& e : s.areas) got.push_back(std::stoi(e.name.str().substr(1)));
    EXPECT_EQ(got, exchangeSorted(byFiles));

    // Another key leaves the table alone.
    sortTable(s, TableKind::kAreas, SortKey::kNone);
    std::vector<int> after;
    for (const AreaStat& e : s.areas) after.push_back(std::stoi(e.name.str().substr(1)));
    EXPECT_EQ(after, got);
  }
}

}  // namespace
}  // namespace report
