#include "report/period_collector.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "platform/testing/faulty_file_system.h"
#include "report/messages.h"
#include "report/testing/report_fixture.h"
#include "tic/tic_record.h"
#include "util/text_util.h"

namespace report {
namespace {

using testing::addr;
using testing::stampOf;
using testing::ticRecord;

class PeriodStatsTest : public testing::ReportFixture {
 protected:
  void writeStore(const std::vector<tic::TicRecord>& records, std::string_view tail = {}) {
    std::string bytes;
    for (const tic::TicRecord& r : records) {
      tic::TicRecordBytes b = tic::encodeTicRecord(r);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    bytes += tail;
    dir.write("stat.fk", bytes);
  }
  bool read() { return readPeriodStats(platform, log, config, period, today, &stats, dir.file("stat.fk")); }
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
  EXPECT_FALSE(read());
  EXPECT_TRUE(logged(msg::kNoStats));
  EXPECT_TRUE(stats.areas.empty());
}

// A store written elsewhere may leave bytes after a tag: only the length
// byte's count of them is the tag, whatever the length.
TEST_F(PeriodStatsTest, BytesAfterATagAreNoPartOfIt) {
  std::vector<tic::TicRecord> records;
  for (std::size_t n : {1u, 7u, 8u, 9u, 17u, 39u, 40u})
    for (int copy = 0; copy < 2; ++copy)
      records.push_back(ticRecord(std::string(n, copy == 0 ? 'q' : 'Q'), addr(2, 1, 1), addr(2, 1, 1),
                                  addr(2, 1, 2), 10, stampOf(2002, 12, 21)));
  writeStore(records);
  std::string bytes = dir.read("stat.fk");
  for (std::size_t r = 1; r < records.size(); r += 2)  // the second of each pair: junk after its tag
    for (std::size_t i = records[r].area.size(); i < 255; ++i)
      bytes[r * tic::kTicRecordSize + tic::kAreaOffset + 1 + i] = static_cast<char>('a' + i % 26);
  dir.write("stat.fk", bytes);

  ASSERT_TRUE(read());
  ASSERT_EQ(stats.areas.size(), 7u);
  for (const AreaStat& a : stats.areas) {
    EXPECT_EQ(a.name.str(), std::string(a.name.size(), 'q'));
    EXPECT_EQ(a.files(), 2);
  }
}

TEST_F(PeriodStatsTest, DamagedRecordsNeitherCrashNorReadPastAField) {
  // Garbage lengths and dates, a negative size and a torn tail.
  tic::TicRecord a = ticRecord(std::string(255, 'A'), addr(-1, -1, -1, -1), addr(2, 1, 1), addr(0, 0, 0), -500,
                               stampOf(65535, 13, 99));  // invalid date: counts as today
  tic::TicRecord b = ticRecord("B", addr(2, 1, 1), addr(2, 1, 1), addr(0, 0, 0), 100, stampOf(2002, 0, 0));
  writeStore({a, b}, std::string(100, '\xFF'));
  std::string bytes = dir.read("stat.fk");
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

TEST_F(PeriodStatsTest, AreaDescriptionIsTheLastOfThePeriodAndDaysCountTheirRecords) {
  auto described = [](std::string_view area, std::string_view desc, util::DateTimeRec stamp, int32_t size) {
    tic::TicRecord r = ticRecord(area, addr(2, 5020, 10), addr(2, 5020, 10), addr(2, 5020, 1), size, stamp);
    r.areaDesc = desc;
    return r;
  };
  period = util::makePeriod(today, 3, 1);  // 18.12 .. 20.12
  writeStore({
      described("A", "first", stampOf(2002, 12, 18), 10),
      described("a", "second", stampOf(2002, 12, 20), 20),
      described("A", "2nd", stampOf(2002, 12, 20), 0),      // shorter than the one before
      described("A", "", stampOf(2002, 12, 20), 40),        // no description: the last one stays
      described("A", "too old", stampOf(2002, 12, 17), 1),  // outside the period
      described("A", "today", stampOf(2002, 12, 21), 2),    // after it
      described("B", "", stampOf(2002, 12, 19), 80),
  });
  ASSERT_TRUE(read());
  ASSERT_EQ(stats.areas.size(), 2u);
  EXPECT_EQ(stats.areas[0].description.str(), "2nd");
  EXPECT_EQ(stats.areas[1].description.str(), "");
  ASSERT_EQ(stats.days.size(), 3u);
  EXPECT_EQ(stats.days[0].files, 1);
  EXPECT_EQ(stats.days[0].size, 10);
  EXPECT_EQ(stats.days[1].size, 80);
  EXPECT_EQ(stats.days[2].files, 3);
  EXPECT_EQ(stats.days[2].size, 60);
}

TEST_F(PeriodStatsTest, AreaKeysIgnoreCaseAndCutAtForty) {
  std::string long1 = std::string(40, 'x') + "ONE";
  std::string long2 = std::string(40, 'X') + "TWO";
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
  const Case cases[] = {
      {"az.file.echo.abcdefgh", "AZ.FILE.ECHO.ABCDEFGH", true},
      {"`{", "@[", false},                                 // the neighbours of a-z and A-Z stay apart
      {"R50.\xA0\xE0.files", "r50.\x80\x90.FILES", true},  // one word with ASCII and Cyrillic
      {"R50.\xF0\xB0", "R50.\xF1\x80", false},             // bytes outside the small letters stay
      {"ABC", std::string("ABC\0", 4), false},             // a trailing zero byte is a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    PeriodStats s;
    PeriodCollector collector(s, config.ownAddresses, period, today);
    addRecords(collector, {ticRecord(c.a, {}, {}, {}, 1), ticRecord(c.b, {}, {}, {}, 1)});
    collector.finish();
    ASSERT_EQ(s.areas.size(), c.same ? 1u : 2u);
    EXPECT_EQ(s.areas.back().name, Str40(c.same ? c.a : c.b));
  }
}
TEST_F(PeriodStatsTest, DirectionFollowsTheOwnAddresses) {
  struct Case {
    std::vector<FidoAddr> own;
    FidoAddr from;
    bool incoming;
  };
  const Case cases[] = {
      {{}, addr(0, 0, 0), true},                                  // no ADDRESS line
      {{addr(2, 5020, 1)}, addr(0, 0, 0), true},                  // zero from, not configured
      {{addr(2, 5020, 1), addr(0, 0, 0)}, addr(0, 0, 0), false},  // zero configured
      {{addr(2, 5020, 1), addr(2, 5020, 1, 5)}, addr(2, 5020, 1, 5), false},
      {{addr(2, 5020, 1)}, addr(2, 5020, 1, 1), true},  // all four parts compare
      {{addr(0, 5020, 1)}, addr(0, 5020, 1), true},     // main address without zone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    PeriodStats s;
    PeriodCollector collector(s, c.own, period, today);
    addRecords(collector, {ticRecord("A", c.from, {}, {}, 10)});
    collector.finish();
    EXPECT_EQ(s.totals.filesIn, c.incoming ? 1 : 0);
    EXPECT_EQ(s.totals.filesOut, c.incoming ? 0 : 1);
    EXPECT_EQ(s.links[0].sizeIn, c.incoming ? 10 : 0);
    EXPECT_EQ(s.origins[0].sizeOut, c.incoming ? 0 : 10);
  }
}

TEST_F(PeriodStatsTest, CountsDoNotWrapAt16Or32Bits) {
  PeriodCollector collector(stats, config.ownAddresses, period, today);
  addRecords(collector,
             std::vector<tic::TicRecord>(70000, ticRecord("BIG", addr(2, 1, 1), {}, {}, 2000000000)));
  collector.finish();
  EXPECT_EQ(stats.areas[0].filesIn, 70000);
  EXPECT_EQ(stats.areas[0].sizeIn, int64_t{70000} * 2000000000);
  EXPECT_EQ(stats.totals.totalSize, int64_t{70000} * 2000000000);
  EXPECT_EQ(stats.downlinks[0].files(), 70000);
}

// The tables as a plain reading gives them: every record decoded whole,
// entries found by linear search in first-seen order; an area's
// description the last one given, a day the record's age from the start.
PeriodStats plainReading(const std::string& store, const util::MainConfig& config, const util::Period& period,
                         util::CalDate today) {
  PeriodStats s;
  s.days.resize(static_cast<std::size_t>(period.startDaysBack - period.endDaysBack + 1));
  std::vector<std::string> areaKeys;
  auto upper40 = [](std::string_view tag) {
    return std::string(util::upperCase866(Str255(tag.substr(0, 40))).view());
  };
  auto inOut = [&](InOutStat& e, bool in, int64_t size) {
    (in ? e.sizeIn : e.sizeOut) += size;
    (in ? e.filesIn : e.filesOut) += 1;
  };
  auto linkOf = [](std::vector<LinkStat>& table, const FidoAddr& a) -> LinkStat& {
    for (LinkStat& e : table)
      if (e.addr == a) return e;
    table.push_back(LinkStat{});
    table.back().addr = a;
    return table.back();
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(store.data());
  for (std::size_t pos = 0; pos + tic::kTicRecordSize <= store.size(); pos += tic::kTicRecordSize) {
    tic::TicRecord r;
    tic::decodeTicRecord(std::span(bytes + pos, tic::kTicRecordSize), &r);
    if (r.area.empty() || !util::inPeriod(r.stamp, today, period)) continue;
    const std::vector<FidoAddr>& own = config.ownAddresses;
    bool in = own.empty() || own.front().zone == 0 || std::find(own.begin(), own.end(), r.from) == own.end();
    std::string key = upper40(r.area.view());
    auto at = std::find(areaKeys.begin(), areaKeys.end(), key);
    if (at == areaKeys.end()) {
      areaKeys.push_back(key);
      s.areas.push_back(AreaStat{});
      s.areas.back().name = r.area.view();
      at = areaKeys.end() - 1;
    }
    AreaStat& area = s.areas[static_cast<std::size_t>(at - areaKeys.begin())];
    inOut(area, in, r.size);
    if (!r.areaDesc.empty()) area.description = r.areaDesc;
    DayStat& day = s.days[static_cast<std::size_t>(period.startDaysBack - util::stampAge(r.stamp, today))];
    day.files += 1, day.size += r.size;
    inOut(linkOf(s.links, r.from), in, r.size);
    inOut(linkOf(s.origins, r.origin), in, r.size);
    auto down = std::find_if(s.downlinks.begin(), s.downlinks.end(),
                             [&](const DownlinkStat& d) { return d.addr == r.to; });
    if (down == s.downlinks.end()) {
      s.downlinks.push_back(DownlinkStat{});
      s.downlinks.back().addr = r.to;
      down = s.downlinks.end() - 1;
    }
    down->sizeTotal += r.size, down->fileCount += 1;
    PeriodTotals& tt = s.totals;
    (in ? tt.sizeIn : tt.sizeOut) += r.size;
    (in ? tt.filesIn : tt.filesOut) += 1;
    tt.totalSize += r.size, tt.totalFiles += 1;
  }
  return s;
}

void expectSameTables(const PeriodStats& got, const PeriodStats& want) {
  auto sameInOut = [](const InOutStat& a, const InOutStat& b) {
    return a.sizeIn == b.sizeIn && a.sizeOut == b.sizeOut && a.filesIn == b.filesIn && a.filesOut == b.filesOut;
  };
  ASSERT_EQ(got.areas.size(), want.areas.size());
  for (std::size_t i = 0; i < want.areas.size(); ++i) {
    SCOPED_TRACE("area " + std::to_string(i));
    EXPECT_EQ(got.areas[i].name, want.areas[i].name);
    EXPECT_EQ(got.areas[i].description, want.areas[i].description);
    EXPECT_TRUE(sameInOut(got.areas[i], want.areas[i]));
  }
  for (auto [g, w] : {std::pair{&got.links, &want.links}, std::pair{&got.origins, &want.origins}}) {
    ASSERT_EQ(g->size(), w->size());
    for (std::size_t i = 0; i < w->size(); ++i) {
      SCOPED_TRACE("link " + std::to_string(i));
      EXPECT_EQ((*g)[i].addr, (*w)[i].addr);
      EXPECT_TRUE(sameInOut((*g)[i], (*w)[i]));
    }
  }
  ASSERT_EQ(got.downlinks.size(), want.downlinks.size());
  for (std::size_t i = 0; i < want.downlinks.size(); ++i) {
    EXPECT_EQ(got.downlinks[i].addr, want.downlinks[i].addr);
    EXPECT_EQ(got.downlinks[i].sizeTotal, want.downlinks[i].sizeTotal);
    EXPECT_EQ(got.downlinks[i].fileCount, want.downlinks[i].fileCount);
  }
  ASSERT_EQ(got.days.size(), want.days.size());
  for (std::size_t i = 0; i < want.days.size(); ++i) {
    SCOPED_TRACE("day " + std::to_string(i));
    EXPECT_EQ(got.days[i].files, want.days[i].files);
    EXPECT_EQ(got.days[i].size, want.days[i].size);
  }
  const PeriodTotals &a = got.totals, &b = want.totals;
  EXPECT_EQ(std::tie(a.totalSize, a.totalFiles, a.filesIn, a.filesOut, a.sizeIn, a.sizeOut),
            std::tie(b.totalSize, b.totalFiles, b.filesIn, b.filesOut, b.sizeIn, b.sizeOut));
}

// Stores of many records over few keys (ties everywhere), with tags in
// every letter case, tags longer than 40 characters, records outside the
// period and invalid dates: the threaded block reading and the merge of the
// threads' tables give a plain reading's tables, whatever the thread count.
TEST_F(PeriodStatsTest, BlockReadingInThreadsEqualsPlainReading) {
  std::mt19937 rng(2002);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string longTag(45, 'L');
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<tic::TicRecord> records;
    const int count = round == 0 ? 300 : 30000;  // the larger ones take up to seven threads of 1,000 records
    const bool many = round == 2;                // tables of thousands of entries
    for (int i = 0; i < count; ++i) {
      std::string tag;
      switch (pick(6)) {
        case 0: tag = "R50.STAT"; break;
        case 1: tag = "r50.Stat"; break;
        case 2: tag = longTag + std::to_string(pick(3)); break;  // one key: the first 40 characters
        case 3:
          tag =
              "\x80\xA0"
              "AREA" +
              std::to_string(pick(5));
          break;
        case 4: tag = pick(50) == 0 ? "" : "TAG." + std::to_string(pick(40)); break;
        default: tag = "x" + std::to_string(pick(many ? 3000 : 200)); break;
      }
      FidoAddr from =
          pick(5) == 0 ? addr(2, 5020, 1) : addr(2, 5020, static_cast<int16_t>(pick(many ? 1500 : 30)));
      util::DateTimeRec stamp = stampOf(2002, 12, 1 + pick(21));
      if (pick(20) == 0) stamp = stampOf(2002, 10, 3);     // before the period
      if (i % 3000 >= 2700) stamp = stampOf(2002, 10, 3);  // and long runs of such records
      if (pick(40) == 0) stamp = stampOf(2002, 13, 40);    // invalid: counts as today
      records.push_back(ticRecord(tag, from, addr(2, static_cast<int16_t>(pick(9)), 1),
                                  addr(2, 5020, static_cast<int16_t>(pick(many ? 2500 : 25))), pick(4) * 1000,
                                  stamp));
      if (pick(3) != 0)  // often the same, of three lengths
        records.back().areaDesc =
            "desc " + std::string(static_cast<std::size_t>(pick(3) * 7), 'x') + std::to_string(pick(2));
    }
    writeStore(records, "torn");
    PeriodStats want = plainReading(dir.read("stat.fk"), config, period, today);
    for (unsigned threads : {1u, 2u, 3u, 4u, 7u}) {  // merges of every shape
      SCOPED_TRACE("threads " + std::to_string(threads));
      PeriodStats got;
      ASSERT_TRUE(
          readPeriodStats(platform, log, config, period, today, &got, dir.file("stat.fk"), threads, 1000));
      expectSameTables(got, want);
    }
  }
}

// A store of records over a few keys, for the reads through a faulty file
// system: large enough that several threads share it.
std::vector<tic::TicRecord> manyRecords(int count) {
  std::vector<tic::TicRecord> records;
  for (int i = 0; i < count; ++i)
    records.push_back(ticRecord("A" + std::to_string(i % 7), addr(2, 5020, static_cast<int16_t>(i % 5)),
                                addr(2, 1, 1), addr(2, 5020, static_cast<int16_t>(i % 3)), i % 100));
  return records;
}

// The store's read takes threads only for a large store, and only from a
// file system that serves them: one handle is opened for each thread.
TEST_F(PeriodStatsTest, ThreadsReadOnlyALargeStoreOfAFileSystemThatServesThem) {
  struct Case {
    const char* name;
    bool servesThreads;
    int records;
    unsigned threads;
    uint64_t recordsPerThread;
    int opens;
  };
  const Case cases[] = {
      {"a file system that serves no threads", false, 30000, 4, 1000, 1},
      {"a small store", true, 10000, 0, kRecordsPerThread, 1},
      {"a large store", true, 30000, 4, 1000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeStore(manyRecords(c.records));
    const PeriodStats want = plainReading(dir.read("stat.fk"), config, period, today);
    platform::testing::FaultyFileSystem faulty(fs);
    faulty.serveThreads(c.servesThreads);
    platform::Platform machine{faulty, clock, console};
    PeriodStats got;
    ASSERT_TRUE(readPeriodStats(machine, log, config, period, today, &got, dir.file("stat.fk"), c.threads,
                                c.recordsPerThread));
    EXPECT_EQ(faulty.calls(platform::testing::FsOp::kOpen), c.opens);
    expectSameTables(got, want);
  }
}

// Reading on several threads through a file system that fails one call:
// a failed read or seek in any thread ends the run with its error once
// every thread has stopped; a handle that does not open makes one thread
// fewer, with the same tables.
TEST_F(PeriodStatsTest, AFailureInAnyThreadEndsTheRunAndAMissingHandleMakesAThreadFewer) {
  using platform::testing::FsOp;
  writeStore(manyRecords(30000));
  const std::string path = dir.file("stat.fk");
  const PeriodStats want = plainReading(dir.read("stat.fk"), config, period, today);
  platform::testing::FaultyFileSystem faulty(fs);
  faulty.serveThreads(true);
  platform::Platform machine{faulty, clock, console};
  struct Case {
    FsOp op;
    int nth;
    const char* failure;  // the fatal error's detail; nullptr: the run goes on
  };
  const Case cases[] = {
      {FsOp::kRead, 1, "read "}, {FsOp::kRead, 3, "read "}, {FsOp::kRead, 9, "read "},
      {FsOp::kSeek, 1, "seek "}, {FsOp::kSeek, 3, "seek "}, {FsOp::kOpen, 2, nullptr},
      {FsOp::kOpen, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.nth));
    faulty.heal();
    faulty.failCall(c.op, c.nth, EIO);
    PeriodStats got;
    if (c.failure == nullptr) {
      ASSERT_TRUE(readPeriodStats(machine, log, config, period, today, &got, path, 4, 1000));
      expectSameTables(got, want);
      continue;
    }
    try {
      readPeriodStats(machine, log, config, period, today, &got, path, 4, 1000);
      ADD_FAILURE() << "no failure";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(e.code, EIO);
      EXPECT_EQ(e.detail.rfind(c.failure + path + ": ", 0), 0u) << e.detail;
    }
  }
}

}  // namespace
}  // namespace report
