// Intake and -L purge speed, one case per process so that the peak
// resident memory (getrusage) is that of the case alone. bench/run.sh runs
// them all; by hand:
//
//   tic_bench gen-intake DIR TICKETS NAMES  # DIR/in/*.tic and DIR/dupes.fk
//   tic_bench intake DIR [RUNS]             # scan, best of RUNS, against reading the same files once
//   tic_bench gen-stat DIR RECORDS          # DIR/stat.src, half of it older than 30 days
//   tic_bench purge DIR [RUNS]              # -L30 of a copy, best of RUNS, against copying stat.src with an
//   fsync
//
// Each case prints one line: the case, the best time, the best read floor,
// their ratio and the peak resident memory of the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "util/log_file.h"
#include "util/worker_threads.h"
#include "bench_support.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "tic/dupe_store.h"
#include "tic/stat_store.h"
#include "tic/tic_scan.h"

namespace {

using bench::maxRssKb;
using bench::NullConsole;
using bench::secondsSince;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tic_bench: %s failed\n", what.c_str());
  std::exit(1);
}

// Writes with plain POSIX calls, so the data sets cost no time of the cases.
class Writer {
 public:
  explicit Writer(const std::string& path)
      : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) fail("create " + path);
  }
  ~Writer() {
    flush();
    ::close(fd_);
  }
  void put(const void* data, std::size_t n) {
    buf_.append(static_cast<const char*>(data), n);
    if (buf_.size() >= (1u << 20)) flush();
  }

 private:
  void flush() {
    if (!buf_.empty() && ::write(fd_, buf_.data(), buf_.size()) != static_cast<ssize_t>(buf_.size()))
      fail("write " + path_);
    buf_.clear();
  }
  std::string path_;
  int fd_;
  std::string buf_;
};

// Reads the files once in 128 KB blocks, as cat does (open, fstat, reads
// to the end, close); with syncTo, writes them there and forces it to the
// disk. Answers the seconds taken.
double readFloor(const std::vector<std::string>& files, const char* syncTo = nullptr) {
  std::vector<char> buf(128 * 1024);
  auto t0 = std::chrono::steady_clock::now();
  const int out = syncTo != nullptr ? ::open(syncTo, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  for (const std::string& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY);
    if (fd < 0) fail("open " + f);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("fstat " + f);
    ssize_t got = 0;
    while ((got = ::read(fd, buf.data(), buf.size())) > 0)
      if (out >= 0 && ::write(out, buf.data(), static_cast<std::size_t>(got)) != got) fail("write copy");
    ::close(fd);
  }
  if (out >= 0 && (::fsync(out) != 0 || ::close(out) != 0)) fail("sync copy");
  return secondsSince(t0);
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

// Tickets n0000000.tic ... and a dupe store of distinct names, none of
// them a ticket's name, in mixed letter case.
void genIntake(const std::string& dir, int tickets, long names) {
  std::filesystem::create_directories(dir + "/in");
  for (int i = 0; i < tickets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/in/n%07d.tic", i);
    const std::string text = ticketText(i);
    Writer(dir + name).put(text.data(), text.size());
  }
  Writer dupes(dir + "/dupes.fk");
  for (long i = 0; i < names; ++i) {
    char rec[tic::kDupeRecordSize + 8] = {};
    rec[0] = 12;
    std::snprintf(rec + 1, sizeof rec - 1, i % 2 == 0 ? "D%07ld.TIC" : "d%07ld.tic", i % 100000000);
    dupes.put(rec, tic::kDupeRecordSize);
  }
}

// The threads the program would use (FENNICK_THREADS, or the machine's).
unsigned threads() { return util::workerThreads(); }

void intake(const std::string& dir, int runs) {
  platform::PosixFileSystem fs;
  platform::testing::FakeClock clock;
  NullConsole console;
  platform::Platform platform{fs, clock, console};
  const std::string dupesPath = dir + "/dupes.fk", statPath = dir + "/stat.fk", inbound = dir + "/in/";
  const auto dupesSize = static_cast<off_t>(std::filesystem::file_size(dupesPath));
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(inbound)) files.push_back(e.path().string());
  files.push_back(dupesPath);

  // Scan and floor take turns, so that both meet the same load of the machine.
  double best = 1e9, floor = 1e9;
  tic::ScanCounts c;
  for (int run = 0; run < runs; ++run) {  // each run from the same stores
    if (::truncate(dupesPath.c_str(), dupesSize) != 0) fail("reset dupes.fk");
    ::unlink(statPath.c_str());
    util::LogFile log(platform);
    log.openLog(dir + "/fennick.log");
    auto t0 = std::chrono::steady_clock::now();
    tic::DupeStore dupes(fs, log, dupesPath, threads());
    c = tic::scanTics(platform, log, dupes, statPath, inbound, "*.tic",
                      {.dupeCheck = true, .killTic = false, .threads = threads()});
    best = std::min(best, secondsSince(t0));
    log.closeLog();
    if (::truncate(dupesPath.c_str(), dupesSize) != 0) fail("reset dupes.fk");
    floor = std::min(floor, readFloor(files));
  }
  const long rss = maxRssKb();
  std::printf(
      "intake   %6zu tickets, dupe store %9lld names: %.3f s, read floor %.3f s, ratio %.2f, peak %ld KB"
      " (recorded %d, dupes %d)\n",
      files.size() - 1, static_cast<long long>(dupesSize / 13), best, floor, best / floor, rss, c.recorded,
      c.dupes);
}

void genStat(const std::string& dir, long records) {
  std::filesystem::create_directories(dir);
  Writer out(dir + "/stat.src");
  tic::TicRecord r;
  r.area = "R50.AREA";
  r.areaDesc = "Files of the benchmark echo";
  for (long i = 0; i < records; ++i) {  // runs of dates, half of them too old for -L30
    r.stamp = {2002,
               static_cast<uint16_t>((i / 100) % 2 == 0 ? 12 : 1),
               static_cast<uint16_t>(1 + (i / 50) % 20),
               10,
               0,
               0};
    r.size = static_cast<int32_t>(i);
    const tic::TicRecordBytes b = tic::encodeTicRecord(r);
    out.put(b.data(), b.size());
  }
}

void purge(const std::string& dir, int runs) {
  platform::PosixFileSystem fs;
  platform::testing::FakeClock clock(platform::testing::FakeClock::at(2002, 12, 21));
  NullConsole console;
  platform::Platform platform{fs, clock, console};
  const tic::StorePaths paths = tic::StorePaths::in(dir + "/");
  const std::string source = dir + "/stat.src", copy = dir + "/stat.copy";
  double best = 1e9, floor = 1e9;
  long long kept = 0;
  for (int run = 0; run < runs; ++run) {
    readFloor({source}, paths.stat.c_str());  // a fresh store (and a warm cache)
    util::LogFile log(platform);
    auto t0 = std::chrono::steady_clock::now();
    tic::purgeStats(platform, log, "-L30", paths);
    best = std::min(best, secondsSince(t0));
    kept = static_cast<long long>(std::filesystem::file_size(paths.stat) / tic::kTicRecordSize);
    floor = std::min(floor, readFloor({source}, copy.c_str()));
  }
  const auto records = static_cast<long long>(std::filesystem::file_size(source) / tic::kTicRecordSize);
  std::printf(
      "purge    -L30 of %lld records (kept %lld): %.3f s, copy with fsync %.3f s, ratio %.2f, peak %ld KB\n",
      records, kept, best, floor, best / floor, maxRssKb());
  ::unlink(copy.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (argc < 3) fail("usage: tic_bench gen-intake|intake|gen-stat|purge DIR ...; the call");
  const std::string dir = argv[2];
  if (cmd == "gen-intake" && argc == 5)
    genIntake(dir, std::atoi(argv[3]), std::atol(argv[4]));
  else if (cmd == "intake")
    intake(dir, argc > 3 ? std::atoi(argv[3]) : 5);
  else if (cmd == "gen-stat" && argc == 4)
    genStat(dir, std::atol(argv[3]));
  else if (cmd == "purge")
    purge(dir, argc > 3 ? std::atoi(argv[3]) : 5);
  else
    fail("usage: tic_bench gen-intake|intake|gen-stat|purge DIR ...; the call");
  return 0;
}
