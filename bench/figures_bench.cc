// The period's figures outside the echoes: the JSON document and the web
// page of one period's tables (default 10,000 areas with descriptions,
// 5,000 links, 5,000 origins, 5,000 downlinks, 31 days). Prints, best of
// several runs: the time to compute the sorted tables, to render the JSON,
// to render the page, and to write the page (temporary file, sync, rename);
// the sizes of both. Exit status 1 when the page reaches 5 MB or takes
// twice the JSON's time or more to render.
//
//   cmake -DFENNICK_BENCH=ON ... && build/bench/figures_bench [areas] [links]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"
#include "platform/posix_file_system.h"
#include "report/html_page.h"
#include "report/period_tables.h"
#include "util/log_file.h"

namespace {

using bench::secondsSince;

// Tables as a busy node's month gives them: figures spread by a simple
// generator, descriptions of some 40 characters with Cyrillic in a third.
report::PeriodStats makeStats(int areas, int links, const util::Period& period) {
  uint64_t seed = 88172645463325252ull;
  auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  report::PeriodStats s;
  auto fill = [&](report::InOutStat& e) {
    e.filesIn = static_cast<int64_t>(next() % 400);
    e.filesOut = static_cast<int64_t>(next() % 50);
    e.sizeIn = e.filesIn * static_cast<int64_t>(next() % 2000000);
    e.sizeOut = e.filesOut * static_cast<int64_t>(next() % 2000000);
    s.totals.filesIn += e.filesIn, s.totals.filesOut += e.filesOut;
    s.totals.sizeIn += e.sizeIn, s.totals.sizeOut += e.sizeOut;
  };
  for (int i = 0; i < areas; ++i) {
    report::AreaStat a;
    a.name = "FILE.AREA." + std::to_string(i);
    a.description = i % 3 == 0 ? "\x94\xA0\xA9\xAB\xEB \xE1\xA5\xE2\xA8 " + std::to_string(i) + " & <co>"
                               : "Files of the echo number " + std::to_string(i) + " for the net";
    fill(a);
    s.areas.push_back(a);
  }
  s.totals.totalFiles = s.totals.filesIn + s.totals.filesOut;
  s.totals.totalSize = s.totals.sizeIn + s.totals.sizeOut;
  for (int i = 0; i < links; ++i) {
    report::LinkStat l;
    l.addr = {2, static_cast<int16_t>(5000 + i / 1000), static_cast<int16_t>(i % 1000), 0};
    fill(l);
    s.links.push_back(l);
    l.addr.zone = 1;
    s.origins.push_back(l);
    report::DownlinkStat d;
    d.addr = l.addr;
    d.fileCount = l.files();
    d.sizeTotal = l.size();
    s.downlinks.push_back(d);
  }
  s.days.resize(static_cast<std::size_t>(period.startDaysBack - period.endDaysBack + 1));
  for (report::DayStat& d : s.days) {
    d.files = static_cast<int64_t>(next() % 5000);
    d.size = d.files * 1000000;
  }
  return s;
}

template <typename F>
double bestOf(int runs, F&& f) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, secondsSince(t0));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int areas = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int links = argc > 2 ? std::atoi(argv[2]) : 5000;
  const util::CalDate today{21, 12, 2002};
  const util::Period period = util::makePeriod(today, 30, 0);
  const report::PeriodStats stats = makeStats(areas, links, period);
  constexpr int kRuns = 7;

  report::PeriodTables tables;
  const double compute = bestOf(kRuns, [&] { tables = report::makePeriodTables(stats, period, today); });
  std::string json, page;
  const double jsonTime = bestOf(kRuns, [&] { json = report::tablesJson(tables); });
  const double pageTime = bestOf(kRuns, [&] { page = report::htmlPage(tables, "2:5020/9999"); });

  platform::testing::TempDir dir;
  platform::PosixFileSystem fs;
  platform::testing::FakeClock clock;
  bench::NullConsole console;
  platform::Platform machine{fs, clock, console};
  util::LogFile log(machine);
  const double writeTime =
      bestOf(kRuns, [&] { report::writeHtmlPage(machine, log, dir.file("page.html"), page); });

  const double pageMb = static_cast<double>(page.size()) / 1e6;
  const double ratio = pageTime / jsonTime;
  std::printf("figures_bench: %d areas, %d links (and as many origins and downlinks), %zu days\n", areas, links,
              tables.days.size());
  std::printf("  tables computed and sorted  %8.1f ms\n", compute * 1e3);
  std::printf("  JSON rendered               %8.1f ms  %7.2f MB\n", jsonTime * 1e3,
              static_cast<double>(json.size()) / 1e6);
  std::printf("  page rendered               %8.1f ms  %7.2f MB  (%.2f x the JSON; target < 2, < 5 MB)\n",
              pageTime * 1e3, pageMb, ratio);
  std::printf("  page written (tmp, sync, rename) %5.1f ms\n", writeTime * 1e3);
  const bool ok = page.size() < 5000000 && ratio < 2.0;
  if (!ok) std::printf("figures_bench: over target\n");
  return ok ? 0 : 1;
}
