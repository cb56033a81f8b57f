// Report speed: a report with all eight sections over a generated statistics
// store, at 10,000 records (where the machine's threads must be no slower
// than one), at records/10 and at records (default 1,000,000, 10,000 areas
// and 5,000 links). Per size it prints, best of several runs with a warm cache:
// the time against reading the store once (the floor, as `cat stat.fk >
// /dev/null` does; target at most 3 times, aim 2), the same with one thread
// (target 5), reading, rendering and the result file's sync apart (the sync
// is the disk's time, the rendering ours), rendering per result line, peak
// memory, and the result file's fingerprint checked against the one the
// code before the fast paths wrote and against the result of one thread's
// tables; then the growth between the sizes (exponent at most 1.05). Exit
// status 1 when a fingerprint differs.
// With REPORT_BENCH_KEEP set to a directory, each case's result file is
// copied there as result-<records>-<areas>.txt, for a diff when one does.
//
//   cmake -DFENNICK_BENCH=ON ... && build/bench/report_bench [records] [areas] [links]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "util/log_file.h"
#include "util/main_config.h"
#include "util/worker_threads.h"
#include "bench_support.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/forwarding_file.h"
#include "platform/testing/temp_dir.h"
#include "report/period_stats.h"
#include "report/result_files.h"
#include "tic/tic_record.h"

namespace {

using bench::maxRssKb;
using bench::NullConsole;
using bench::secondsSince;

// Times the syncs of the files it opens: the result file's sync is the
// disk's time, which the figures show apart from the rendering.
class SyncTimingFileSystem final : public platform::testing::WrappingFileSystem {
 public:
  explicit SyncTimingFileSystem(platform::FileSystem& base)
      : WrappingFileSystem(base, [this](std::unique_ptr<platform::File> file) {
          return std::make_unique<TimedFile>(std::move(file), syncSeconds);
        }) {}
  double syncSeconds = 0;

 private:
  class TimedFile final : public platform::testing::ForwardingFile {
   public:
    TimedFile(std::unique_ptr<platform::File> f, double& seconds)
        : ForwardingFile(std::move(f)), seconds_(seconds) {}
    int sync() override {
      auto t0 = std::chrono::steady_clock::now();
      int err = base().sync();
      seconds_ += secondsSince(t0);
      return err;
    }

   private:
    double& seconds_;
  };
};

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "report_bench: %s failed\n", what);
    std::exit(1);
  }
}

// A store of n records over the given numbers of areas and links, dated
// over the last 30 days of 21.12.2002; sizes and keys spread by a simple
// generator so the sorts have work to do.
void writeStore(platform::FileSystem& fs, const std::string& path, long n, int areas, int links) {
  std::unique_ptr<platform::File> f;
  require(fs.open(path, {platform::OpenMode::kCreate}, &f) == 0, "create stat.fk");
  std::string buf;
  buf.reserve(4096 * tic::kTicRecordSize);
  uint64_t seed = 88172645463325252ull;
  auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  tic::TicRecord r;
  char name[64];
  for (long i = 0; i < n; ++i) {
    uint64_t v = next();
    int area = static_cast<int>((v % 1000003) * (v % 7 + 1) % static_cast<uint64_t>(areas));
    std::snprintf(name, sizeof name, "R50.FILE.AREA.%05d", area);
    r.area = name;
    r.areaDesc = "Files of the benchmark echo";
    r.from = {2, 5020, static_cast<int16_t>(1 + (v >> 20) % static_cast<uint64_t>(links)), 0};
    if ((v >> 40) % 10 == 0) r.from = {2, 5020, 1, 0};  // own address: outgoing
    r.origin = {2, static_cast<int16_t>(5000 + (v >> 30) % 100), static_cast<int16_t>((v >> 12) % 50), 0};
    r.to = {2, 5020, static_cast<int16_t>(1 + (v >> 24) % static_cast<uint64_t>(links)), 0};
    r.size = static_cast<int32_t>((v >> 8) % 50000000);
    r.stamp = {2002, 12, static_cast<uint16_t>(1 + (v >> 50) % 21), 12, 0, 0};
    tic::TicRecordBytes b = tic::encodeTicRecord(r);
    buf.append(reinterpret_cast<const char*>(b.data()), b.size());
    if (buf.size() >= 4096 * tic::kTicRecordSize || i + 1 == n) {
      std::size_t put = 0;
      require(f->write(buf.data(), buf.size(), &put) == 0, "write stat.fk");
      buf.clear();
    }
  }
  require(f->close() == 0, "close stat.fk");
}

// What `cat stat.fk > /dev/null` does: the whole file in large reads.
double readOnce(platform::FileSystem& fs, const std::string& path) {
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<platform::File> f;
  require(fs.open(path, {platform::OpenMode::kRead}, &f) == 0, "open stat.fk");
  std::vector<char> buf(128 * 1024);
  std::size_t got = 0;
  do require(f->read(buf.data(), buf.size(), &got) == 0, "read stat.fk");
  while (got != 0);
  return secondsSince(t0);
}

const char* kTemplate =
    "; every section, the macros a real report uses\n"
    "#KBSIZE 1024\n#REALDOTS 1\n#ORDERSTYLE ,\n"
    "#Statistics @BEGINDATE - @ENDDATE\n"
    "Total @TOTALFILES files, @TOTALSIZE Kb (in @FILETOTALIN/@SIZETOTALIN, out @FILETOTALOUT/@SIZETOTALOUT)\n"
    "@EXTINGRAPHS(30,L) @REVEXTOUTGRAPHS(30,R)\n"
    "#AREASIZE\n"
    "@NUMB(5) @AREA(25,L) @SIZETOTAL(12) @FILETOTAL(6) @GRAPH(20,L) @PERC(7)\n"
    "#AREAFILE\n"
    "@NUMB(5) @AREA(25,L) @FILEIN(6) @FILEOUT(6) @EXTGRAPHS(20,L) @DBLGRAPH2(10,L) @PERC(7)\n"
    "#LINKSIZE\n"
    "@NUMB(5) @LINK(18,L) @SIZEIN(12) @SIZEOUT(12) @GRAPH(20,L) @PERC(7)\n"
    "#LINKFILE\n"
    "@NUMB(5) @LINK(18,L) @FILEIN(6) @FILEOUT(6) @EXTGRAPH1(20,L) @PERC(7)\n"
    "#ORIGINALLINKSIZE\n"
    "@NUMB(5) @LINK(18,L) @SIZETOTAL(12) @DBLGRAPHS(20,L) @PERC(7)\n"
    "#ORIGINALLINKFILE\n"
    "@NUMB(5) @LINK(18,L) @FILETOTAL(6) @GRAPH(20,L) @PERC(7)\n"
    "#EXPLINKSIZE\n"
    "@NUMB(5) @EXPLINK(18,L) @EXPSIZE(12) @EXPFILE(6) @GRAPH(20,L) @PERC(7)\n"
    "#EXPLINKFILE\n"
    "@NUMB(5) @EXPLINK(18,L) @EXPFILE(6) @EXTGRAPH2(20,L) @PERC(7)\n"
    "%@VER\n";

// FNV-1a, 64 bits: the fingerprint of a result file.
uint64_t fingerprint(std::string_view bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

std::string readAll(platform::FileSystem& fs, const std::string& path) {
  std::unique_ptr<platform::File> f;
  require(fs.open(path, {platform::OpenMode::kRead}, &f) == 0, "open result");
  std::string out;
  std::vector<char> buf(1 << 16);
  std::size_t got = 0;
  do {
    require(f->read(buf.data(), buf.size(), &got) == 0, "read result");
    out.append(buf.data(), got);
  } while (got != 0);
  return out;
}

// The result file's fingerprint as the code before the fast paths wrote it
// (commit 3c0c38e with its bars stopped at their field's width, as commit
// 3576c43 has them; this generator and template, clock fixed at 21.12.2002).
struct KnownResult {
  long records;
  int areas, links;
  uint64_t fingerprint;
};
constexpr KnownResult kKnownResults[] = {
    {10000, 10000, 5000, 0xb53ab4886e168236ull},   {100000, 10000, 5000, 0x7d80b36890ea496eull},
    {1000000, 10000, 5000, 0xd7439d66568e3131ull}, {10000, 40000, 19000, 0xdcb882bf1f3cbb72ull},
    {100000, 40000, 19000, 0x568800d65550b4b4ull},
};

struct RunFigures {
  double catSeconds = 0;      // reading the store once
  double readSeconds = 0;     // the tables, machine's threads
  double readOneSeconds = 0;  // the tables, one thread
  double renderSeconds = 0;   // all result lines, made and written
  double syncSeconds = 0;     // the result file's sync before it replaces the old one
  std::size_t lines = 0;
  std::size_t entries = 0;
  long rssKb = 0;
  uint64_t fingerprint = 0;
  int checked = -1;           // 1 same as recorded, 0 differs, -1 nothing recorded
  bool threadsAgree = false;  // one thread's tables gave the same result file

  double total() const { return readSeconds + renderSeconds + syncSeconds; }
  double totalOne() const { return readOneSeconds + renderSeconds + syncSeconds; }
};

constexpr int kRepeats = 5;  // best of, against a busy machine

RunFigures runOnce(long records, int areas, int links) {
  platform::testing::TempDir dir;
  platform::PosixFileSystem fs;
  platform::testing::FakeClock clock;
  NullConsole console;
  platform::Platform platform{fs, clock, console};
  util::LogFile log(platform);
  std::string store = dir.file("stat.fk");
  writeStore(fs, store, records, areas, links);
  std::unique_ptr<platform::File> tpl;
  require(fs.open(dir.file("all.tpl"), {platform::OpenMode::kCreate}, &tpl) == 0, "create template");
  std::size_t put = 0;
  require(tpl->write(kTemplate, std::char_traits<char>::length(kTemplate), &put) == 0, "write template");
  require(tpl->close() == 0, "close template");

  util::MainConfig config;
  config.ownAddresses = {{2, 5020, 1, 0}};
  config.templateJobs.push_back({dir.file("all.tpl"), dir.file("all.txt"), "STAT.REPORT"});
  util::CalDate today{21, 12, 2002};
  util::Period period = util::makePeriod(today, 31, 0);

  RunFigures fig;
  readOnce(fs, store);  // warm the cache
  fig.catSeconds = 1e9, fig.readSeconds = 1e9, fig.readOneSeconds = 1e9, fig.renderSeconds = 1e9;
  fig.syncSeconds = 1e9;
  report::PeriodStats stats, statsOne;  // the machine's threads, one thread
  for (int i = 0; i < kRepeats; ++i) {
    fig.catSeconds = std::min(fig.catSeconds, readOnce(fs, store));
    for (unsigned threads : {0u, 1u}) {
      report::PeriodStats s;
      auto t0 = std::chrono::steady_clock::now();
      require(report::readPeriodStats(platform, log, config, period, today, &s, store, threads),
              "readPeriodStats");
      double& best = threads == 0 ? fig.readSeconds : fig.readOneSeconds;
      best = std::min(best, secondsSince(t0));
      if (i == 0) (threads == 0 ? stats : statsOne) = s;
    }
  }
  SyncTimingFileSystem timedFs(fs);
  platform::Platform renderPlatform{timedFs, clock, console};
  // Renders the report once: the seconds of the lines and of the sync.
  auto render = [&](const report::PeriodStats& from) {
    report::PeriodStats s = from;  // sections sort the tables: start from the order of the store
    report::ReportFormat format = report::makeReportFormat(config);
    report::ReportRun run{renderPlatform, log, config, period, s, format};
    timedFs.syncSeconds = 0;
    auto t1 = std::chrono::steady_clock::now();
    report::generateReports(run, [](std::string_view, std::string_view) {});
    double all = secondsSince(t1);
    return std::pair{all - timedFs.syncSeconds, timedFs.syncSeconds};
  };
  for (int i = 0; i < kRepeats; ++i) {
    auto [lines, sync] = render(stats);
    fig.renderSeconds = std::min(fig.renderSeconds, lines);
    fig.syncSeconds = std::min(fig.syncSeconds, sync);
  }
  {
    std::string result = readAll(fs, dir.file("all.txt"));
    if (const char* keep = std::getenv("REPORT_BENCH_KEEP"); keep != nullptr && *keep != '\0')
      std::filesystem::copy_file(dir.file("all.txt"),
                                 std::filesystem::path(keep) / ("result-" + std::to_string(records) + "-" +
                                                                std::to_string(areas) + ".txt"),
                                 std::filesystem::copy_options::overwrite_existing);
    fig.lines = static_cast<std::size_t>(std::count(result.begin(), result.end(), '\n'));
    fig.fingerprint = fingerprint(result);
  }  // its text freed before the one thread's result is read
  render(statsOne);
  fig.threadsAgree = fingerprint(readAll(fs, dir.file("all.txt"))) == fig.fingerprint;
  for (const KnownResult& k : kKnownResults)
    if (k.records == records && k.areas == areas && k.links == links && k.fingerprint != 0)
      fig.checked = k.fingerprint == fig.fingerprint ? 1 : 0;
  fig.entries = stats.areas.size() + stats.links.size() + stats.origins.size() + stats.downlinks.size();
  fig.rssKb = maxRssKb();
  return fig;
}

// One line per case, words "key=value", for the command that runs every
// benchmark; then the same in words.
void print(long records, const RunFigures& f) {
  double total = f.total();
  double one = f.totalOne();
  std::printf(
      "report records=%ld entries=%zu lines=%zu time_s=%.4f floor_s=%.4f ratio=%.2f one_thread_s=%.4f "
      "one_thread_ratio=%.2f read_s=%.4f render_s=%.4f render_ns_per_line=%.0f sync_s=%.4f peak_rss_kb=%ld "
      "fingerprint=%016llx check=%s one_thread_result=%s\n",
      records, f.entries, f.lines, total, f.catSeconds, total / f.catSeconds, one, one / f.catSeconds,
      f.readSeconds, f.renderSeconds, f.renderSeconds * 1e9 / static_cast<double>(f.lines), f.syncSeconds,
      f.rssKb, static_cast<unsigned long long>(f.fingerprint),
      f.checked == 1   ? "same"
      : f.checked == 0 ? "DIFFERS"
                       : "unrecorded",
      f.threadsAgree ? "same" : "DIFFERS");
}

}  // namespace

int main(int argc, char** argv) {
  long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  int areas = argc > 2 ? std::atoi(argv[2]) : 10000;
  int links = argc > 3 ? std::atoi(argv[3]) : 5000;
  std::printf("report threads=%u (best of %d runs each)\n", util::workerThreads(), kRepeats);
  // A small report pays for no threads: with the machine's threads it is
  // no slower than with one.
  constexpr long kSmall = 10000;
  RunFigures s = runOnce(kSmall, areas, links);
  print(kSmall, s);
  std::printf(
      "report small records=%ld threads_s=%.4f one_thread_s=%.4f (target: threads no slower than one)\n",
      kSmall, s.total(), s.totalOne());
  long small = records / 10;
  RunFigures a = runOnce(small, areas, links);
  print(small, a);
  RunFigures b = runOnce(records, areas, links);
  print(records, b);
  double ta = a.total(), tb = b.total();
  double exponent = std::log(tb / ta) / std::log(static_cast<double>(records) / static_cast<double>(small));
  std::printf(
      "report growth from=%ld to=%ld cost_x=%.2f exponent=%.3f (target at most 1.05); ratio %.2f "
      "(target 3, aim 2), one thread %.2f (target 5)\n",
      small, records, tb / ta, exponent, tb / b.catSeconds, b.totalOne() / b.catSeconds);
  return s.checked == 0 || a.checked == 0 || b.checked == 0 || !s.threadsAgree || !a.threadsAgree ||
                 !b.threadsAgree
             ? 1
             : 0;
}
