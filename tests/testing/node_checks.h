// A node for the standing crash, fault and concurrency tests, and the checks
// that what a run left behind is whole (tests only): tickets named
// t<n>.tic whose Size line is kSizeBase + n, so that every record in
// stat.fk tells which ticket it came from.
#pragma once

#include <gtest/gtest.h>

#include <time.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_area.h"
#include "msgbase/env.h"
#include "msgbase/msg_util.h"
#include "platform/file_system.h"
#include "platform/testing/fake_clock.h"
#include "tic/dupe_store.h"
#include "tic/tic_record.h"

namespace tests::testing {

inline constexpr int kSizeBase = 100000;

inline std::string ticketName(int n) {
  char name[24];
  std::snprintf(name, sizeof name, "t%05d.tic", n);
  return name;
}

inline std::string ticketText(int n) {
  return "Area AREA" + std::to_string(n % 7) + "\r\nFrom 2:5020/" + std::to_string(1 + n % 5) +
         "\r\nOrigin 2:5020/9\r\nFile f" + std::to_string(n) + ".zip\r\nSize " + std::to_string(kSizeBase + n) +
         "\r\n";
}

inline std::string readAll(platform::FileSystem& fs, const std::string& path, bool* exists = nullptr) {
  std::unique_ptr<platform::File> f;
  const bool there = fs.open(path, {platform::OpenMode::kRead}, &f) == 0;
  if (exists != nullptr) *exists = there;
  std::string out;
  if (!there) return out;
  char buf[65536];
  for (std::size_t got = 0; f->read(buf, sizeof buf, &got) == 0 && got > 0;) out.append(buf, got);
  return out;
}

inline void writeAll(platform::FileSystem& fs, const std::string& path, std::string_view bytes) {
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(fs.open(path, {platform::OpenMode::kCreate}, &f), 0) << path;
  std::size_t put = 0;
  ASSERT_EQ(f->write(bytes.data(), bytes.size(), &put), 0);
  ASSERT_EQ(f->close(), 0);
}

inline std::string recordBytes(const tic::TicRecord& r) {
  const tic::TicRecordBytes b = tic::encodeTicRecord(r);
  return std::string(b.begin(), b.end());
}

// Today's date as the program's clock gives it, at 10:00.
inline util::DateTimeRec todayAtTen() {
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900),
          static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday),
          10,
          0,
          0};
}

// A statistics store of records, every other one of today (area KEPT,
// the first) and of 2001 (area DROPPED): what a -L30 purge starts from;
// *purged gets what it keeps.
inline std::string storeToPurge(int records, std::string* purged) {
  tic::TicRecord kept, dropped;
  kept.area = "KEPT";
  kept.stamp = todayAtTen();
  dropped.area = "DROPPED";
  dropped.stamp = {2001, 1, 1, 10, 0, 0};
  const tic::TicRecordBytes k = tic::encodeTicRecord(kept), d = tic::encodeTicRecord(dropped);
  std::string all;
  purged->clear();
  for (int i = 0; i < records; ++i) {
    all.append(i % 2 == 0 ? k.begin() : d.begin(), i % 2 == 0 ? k.end() : d.end());
    if (i % 2 == 0) purged->append(k.begin(), k.end());
  }
  return all;
}

// A posting node: its configuration posts the report of big.tpl (lines
// lines of text, about 60 bytes each) into the echo tag in sections of 300
// bytes; the tosser's areas file is areasLine; stat.fk holds one record
// of today, so that the report runs; the MSGID serials are recorded in
// msgidState (by default the node's own). write(name, bytes) makes each file.
template <typename Write>
void writePostNode(Write write, const std::string& tag, const std::string& areasLine, int lines,
                   const std::string& msgidState = "msgid.state") {
  write("fennick.cfg",
        "LOGFILE f.log\nMAKEANNOUNCE Yes\nAREADEFINECFG Hareas\nSECTIONSIZE 300\nADDRESS 2:5020/1\n"
        "FROMADDR 2:5020/1\nMSGIDSTATE " +
            msgidState + "\nTPLFILENAME big.tpl big.txt " + tag + "\n");
  write("areas", areasLine + "\n");
  std::string tpl = "@TOTALFILES\n";
  for (int i = 0; i < lines; ++i)
    tpl += "Line " + std::to_string(i) + " of a report long enough for many messages\n";
  write("big.tpl", tpl);
  tic::TicRecord r;
  r.area = "AREA";
  r.stamp = todayAtTen();
  const tic::TicRecordBytes b = tic::encodeTicRecord(r);
  write("stat.fk", std::string(b.begin(), b.end()));
}

// What the stores of dir ("" or ending in "/") hold.
struct Stores {
  std::vector<tic::TicRecord> records;
  std::vector<std::string> names;  // of dupes.fk, in order
  std::string statBytes;
};

// Reads both stores and checks that they hold whole records only (with
// tornTail, as a killed run may leave them, a torn last record is passed
// over: the next run cuts it off).
inline Stores readStores(platform::FileSystem& fs, const std::string& dir, bool tornTail = false) {
  Stores s;
  s.statBytes = readAll(fs, dir + "stat.fk");
  if (!tornTail) {
    EXPECT_EQ(s.statBytes.size() % tic::kTicRecordSize, 0u) << "stat.fk holds a torn record";
  }
  for (std::size_t at = 0; at + tic::kTicRecordSize <= s.statBytes.size(); at += tic::kTicRecordSize) {
    tic::TicRecord r;
    const auto* p = reinterpret_cast<const uint8_t*>(s.statBytes.data()) + at;
    EXPECT_TRUE(tic::decodeTicRecord(std::span<const uint8_t>(p, tic::kTicRecordSize), &r));
    s.records.push_back(r);
  }
  const std::string dupes = readAll(fs, dir + "dupes.fk");
  if (!tornTail) {
    EXPECT_EQ(dupes.size() % tic::kDupeRecordSize, 0u) << "dupes.fk holds a torn record";
  }
  for (std::size_t at = 0; at + tic::kDupeRecordSize <= dupes.size(); at += tic::kDupeRecordSize) {
    const std::size_t len = static_cast<unsigned char>(dupes[at]);
    EXPECT_LE(len, tic::kDupeNameLength);
    s.names.push_back(dupes.substr(at + 1, std::min(len, tic::kDupeNameLength)));
  }
  return s;
}

// The ticket numbers the records of stat.fk came from (each record's Size
// line names it), with how often each was recorded; other records are
// counted under -1.
inline std::map<int, int> recordedTickets(const Stores& s) {
  std::map<int, int> seen;
  for (const tic::TicRecord& r : s.records) ++seen[r.size >= kSizeBase ? r.size - kSizeBase : -1];
  return seen;
}

// The intake's promise after any run, finished or not: a ticket whose name
// is in the dupe store, or that is gone from the inbound, has its record.
// present(n): whether t<n>.tic is still in the inbound.
template <typename Present>
void expectNoTicketLost(const Stores& s, int tickets, Present present) {
  const std::map<int, int> seen = recordedTickets(s);
  std::set<std::string> named(s.names.begin(), s.names.end());
  for (int n = 0; n < tickets; ++n) {
    const bool recorded = seen.count(n) != 0;
    EXPECT_TRUE(recorded || present(n)) << ticketName(n) << " was deleted without its record";
    EXPECT_TRUE(recorded || !named.count(ticketName(n))) << ticketName(n) << " is a dupe without its record";
  }
}

// Reads every message of the base id names ("M/path", "S/path", "J/path")
// with the message library over fs: each must read and end with its
// origin line. Gives the number of messages, -1 when the base does not
// open (a base not there gives 0). msgids, when given, gets the MSGID line
// of each message.
inline int wholeMessages(platform::FileSystem& fs, const std::string& id,
                         std::vector<std::string>* msgids = nullptr) {
  platform::testing::FakeClock clock;
  msgbase::MsgidSerials serials;
  std::unique_ptr<msgbase::MsgArea> area;
  const std::string path = id.substr(1);
  if (!msgbase::createAreaObject(&area, id, msgbase::Env{fs, clock, serials}) || !area->areaExists(path))
    return area ? 0 : -1;
  if (!area->openArea(path)) return -1;
  int whole = 0;
  for (int32_t n = 1; n <= area->highNumber(); ++n) {
    if (!area->messageExists(n)) continue;
    area->seekNumber(n);
    if (!area->readMessage()) {
      ADD_FAILURE() << id << ": message " << n << " does not read";
      continue;
    }
    std::string line, last;
    while (!area->body().atEnd()) {
      area->body().readTextLine(&line, 256);
      if (!line.empty() && line[0] != '\x01') last = line;
      if (msgids != nullptr && line.starts_with("\x01MSGID:")) msgids->push_back(line);
    }
    area->closeMessage();
    EXPECT_EQ(last.substr(0, 10), " * Origin:") << id << ": message " << n << " is not whole";
    if (last.substr(0, 10) == " * Origin:") ++whole;
  }
  area->closeArea();
  return whole;
}

// The count the base id names keeps of its messages (a JAM base's
// ActiveMsgs); -1 when the base does not open.
inline int countedMessages(platform::FileSystem& fs, const std::string& id) {
  platform::testing::FakeClock clock;
  msgbase::MsgidSerials serials;
  std::unique_ptr<msgbase::MsgArea> area;
  int count = -1;
  if (msgbase::createAreaObject(&area, id, msgbase::Env{fs, clock, serials}) && area->openArea(id.substr(1))) {
    count = area->messageCount();
    area->closeArea();
  }
  return count;
}

}  // namespace tests::testing
