// Intake speed: 10,000 new tickets scanned against a dupe store of
// 1,000,000 names (target: under 2 s on one core), and the -L purge of a
// large statistics store streamed with bounded memory.
//
//   cmake -DFENNICK_BENCH=ON ... && build/bench/tic_bench [tickets] [names]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/log_file.h"
#include "bench_support.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"
#include "tic/dupe_store.h"
#include "tic/stat_store.h"
#include "tic/tic_scan.h"

namespace {

using bench::NullConsole;
using bench::maxRssKb;
using bench::secondsSince;

void writeFile(platform::FileSystem& fs, const std::string& path, const std::string& bytes) {
  std::unique_ptr<platform::File> f;
  if (fs.open(path, {platform::OpenMode::kCreate}, &f) != 0) std::abort();
  std::size_t put = 0;
  if (f->write(bytes.data(), bytes.size(), &put) != 0 || f->close() != 0) std::abort();
}

// A dupe store of n distinct names, none of them a name of the inbound.
std::string dupeStoreBytes(int n) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(n) * tic::kDupeRecordSize);
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "D%07d.TIC", i % 10000000);
    std::string rec(tic::kDupeRecordSize, '\0');
    rec[0] = 11;
    rec.replace(1, 11, name, 11);
    bytes += rec;
  }
  return bytes;
}

std::string ticketText(int i) {
  char buf[600];
  std::snprintf(buf, sizeof buf,
                "Created by bench\r\nArea R50.AREA%03d\r\nAreadesc Bench area %d\r\nFile f%07d.zip\r\n"
                "Desc A file of the benchmark\r\nFrom 2:5020/%d\r\nTo 2:5020/1042.%d\r\nOrigin 2:50%02d/1\r\n"
                "Size %d\r\nCrc 8A99C737\r\nPath 2:5020/1 1578729798 Sat Jan 11 08:03:18 2020 UTC\r\n"
                "Seenby 2:5020/1042\r\nPw secret\r\n",
                i % 200, i % 200, i, i % 5000, i % 100, i % 100, 1000 + i);
  return buf;
}

// The answer of the store read from its first record for one name, in
// 64 KB reads.
bool linearIsNew(platform::FileSystem& fs, const std::string& path, const std::string& upperName) {
  std::unique_ptr<platform::File> f;
  if (fs.open(path, {platform::OpenMode::kRead}, &f) != 0) return true;
  std::string buf(5041 * tic::kDupeRecordSize, '\0');
  std::size_t got = 0;
  while (f->read(buf.data(), buf.size(), &got) == 0 && got >= tic::kDupeRecordSize) {
    for (std::size_t at = 0; at + tic::kDupeRecordSize <= got; at += tic::kDupeRecordSize) {
      std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(buf[at]), 12);
      std::string s = buf.substr(at + 1, len);
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (s == upperName) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int tickets = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int names = argc > 2 ? std::atoi(argv[2]) : 1000000;
  const int statRecords = argc > 3 ? std::atoi(argv[3]) : 200000;

  platform::testing::TempDir dir;
  platform::PosixFileSystem fs;
  platform::testing::FakeClock clock;
  NullConsole console;
  platform::Platform platform{fs, clock, console};
  const tic::StorePaths paths = tic::StorePaths::in(dir.path());

  // Purge of a large store, first while the process is still small: half
  // the records too old, streamed.
  {
    std::unique_ptr<platform::File> f;
    if (fs.open(paths.stat, {platform::OpenMode::kCreate}, &f) != 0) return 1;
    tic::TicRecord r;
    r.area = "R50.AREA";
    std::string chunk;
    for (int i = 0; i < statRecords; ++i) {
      r.stamp = {2002, static_cast<uint16_t>(i % 2 == 0 ? 12 : 1), 20, 10, 0, 0};
      r.size = i;
      tic::TicRecordBytes b = tic::encodeTicRecord(r);
      chunk.append(b.begin(), b.end());
      if (chunk.size() >= 1000 * tic::kTicRecordSize || i + 1 == statRecords) {
        std::size_t put = 0;
        if (f->write(chunk.data(), chunk.size(), &put) != 0) return 1;
        chunk.clear();
      }
    }
    f->close();
    util::LogFile log(platform);
    long rssBefore = maxRssKb();
    auto t0 = std::chrono::steady_clock::now();
    tic::purgeStats(platform, log, "-L30", paths);
    double s = secondsSince(t0);
    tic::StatReader reader;
    reader.open(fs, paths.stat);
    std::printf("purge -L30 of %d records (%.0f MB): kept %lld, %.3f s, peak memory grew by %ld KB\n", statRecords,
                statRecords * 552.0 / 1e6, static_cast<long long>(reader.recordCount()), s, maxRssKb() - rssBefore);
    ::unlink(paths.stat.c_str());
  }

  // The dupe store: names of tickets seen before, none of them in the inbound.
  writeFile(fs, paths.dupes, dupeStoreBytes(names));
  const std::string inbound = dir.file("in/");
  ::mkdir(inbound.c_str(), 0755);
  for (int i = 0; i < tickets; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%07d.tic", i);
    writeFile(fs, inbound + name, ticketText(i));
  }

  std::printf("intake: %d new tickets against a dupe store of %d names\n", tickets, names);
  for (bool killTic : {false, true}) {
    if (killTic) {  // fresh stores, tickets kept from the first pass
      ::unlink(paths.stat.c_str());
      ::unlink(paths.dupes.c_str());
      std::printf("  (KILLTIC pass: %d tickets, empty stores, every record and name synced before the delete)\n",
                  tickets);
    }
    util::LogFile log(platform);
    log.openLog(dir.file(killTic ? "kill.log" : "fennick.log"));
    const long rssBefore = maxRssKb();
    auto t0 = std::chrono::steady_clock::now();
    tic::DupeStore dupes(fs, log, paths.dupes);
    tic::ScanCounts c =
        tic::scanTics(platform, log, dupes, paths.stat, inbound, "*.tic", {.dupeCheck = true, .killTic = killTic});
    double s = secondsSince(t0);
    log.closeLog();
    const char* verdict = killTic ? "" : (s < 2.0 ? "  (target < 2 s: met)" : "  (target < 2 s: MISSED)");
    std::printf("  killTic %-3s  recorded %d, dupes %d, deleted %d: %.3f s%s; peak memory grew by %ld KB\n",
                killTic ? "on" : "off", c.recorded, c.dupes, c.deleted, s, verdict, maxRssKb() - rssBefore);
  }

  // The store read from its first record for every check, for comparison:
  // a few checks, scaled to the whole intake.
  {
    writeFile(fs, dir.file("dupes.ref"), dupeStoreBytes(names));
    const int sample = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < sample; ++i) linearIsNew(fs, dir.file("dupes.ref"), "N0000001.TIC");
    double per = secondsSince(t0) / sample;
    std::printf("  whole-store read per check: %.1f ms, so about %.0f s for %d tickets\n", per * 1000,
                per * tickets, tickets);
  }

  return 0;
}
