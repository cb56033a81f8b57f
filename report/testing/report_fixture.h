// Shared fixture of the report tests: a scratch directory on disk, a clock
// fixed at 21.12.2002, a console that keeps every line (log lines included),
// a run record over them, and a small store of known figures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/log_file.h"
#include "util/main_config.h"
#include "platform/testing/test_machine.h"
#include "report/report_format.h"
#include "report/period_collector.h"
#include "report/period_stats.h"
#include "report/template_engine.h"
#include "util/calendar.h"
#include "tic/tic_record.h"

namespace report::testing {

inline FidoAddr addr(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddr{zone, net, node, point};
}

inline util::DateTimeRec stampOf(int year, int month, int day) {
  util::DateTimeRec s;
  s.year = static_cast<uint16_t>(year);
  s.month = static_cast<uint16_t>(month);
  s.day = static_cast<uint16_t>(day);
  s.hour = 10;
  return s;
}

inline tic::TicRecord ticRecord(std::string_view area, FidoAddr from, FidoAddr origin, FidoAddr to,
                                int32_t size, util::DateTimeRec stamp = stampOf(2002, 12, 21)) {
  tic::TicRecord r;
  r.area = area;
  r.from = from;
  r.origin = origin;
  r.to = to;
  r.size = size;
  r.stamp = stamp;
  return r;
}

// The node 2:5020/1 with three files in two areas today and two records
// that do not count (one old, one without area):
//   areas     R50.STAT in 4096/2, SU.FILES out 2048/1
//   links     2:5020/10 in 1024/1, 2:5020/20 in 3072/1, 2:5020/1 out 2048/1
//   origins   2:5020/10 in 4096/2, 2:5020/1 out 2048/1
//   downlinks 2:5020/1 4096/2, 2:5020/30 2048/1
inline std::vector<tic::TicRecord> smallStore() {
  return {
      ticRecord("R50.STAT", addr(2, 5020, 10), addr(2, 5020, 10), addr(2, 5020, 1), 1024),
      ticRecord("XX.OLD", addr(2, 5020, 10), addr(2, 5020, 10), addr(2, 5020, 1), 999, stampOf(2002, 10, 1)),
      ticRecord("r50.stat", addr(2, 5020, 20), addr(2, 5020, 10), addr(2, 5020, 1), 3072),
      ticRecord("", addr(2, 5020, 20), addr(2, 5020, 10), addr(2, 5020, 1), 777),
      ticRecord("SU.FILES", addr(2, 5020, 1), addr(2, 5020, 1), addr(2, 5020, 30), 2048),
  };
}

class ReportFixture : public ::testing::Test, public platform::testing::TestMachine {
 protected:
  ReportFixture() {
    config.ownAddresses = {addr(2, 5020, 1)};
    config.screenLength = 20;
  }

  // Counts the records into stats as the store's read does.
  void collect(const std::vector<tic::TicRecord>& records) {
    PeriodCollector c(stats, config.ownAddresses, period, today);
    addRecords(c, records);
    c.finish();
  }
  // The records as the store holds them, given to the collector.
  static void addRecords(PeriodCollector& c, const std::vector<tic::TicRecord>& records) {
    std::vector<uint8_t> bytes;
    for (const tic::TicRecord& r : records) {
      const tic::TicRecordBytes b = tic::encodeTicRecord(r);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    c.addStored(bytes);
  }

  // The lines the template writes, each followed by "\n".
  std::string render(const std::vector<std::string>& lines, LineRendering rendering = LineRendering::kPlanned) {
    std::size_t next = 0;
    std::string out;
    processTemplate(
        run,
        [&](platform::Str255* line) {
          if (next == lines.size()) return false;
          *line = platform::Str255(lines[next++]);
          return true;
        },
        [&](std::string_view line) {
          out += line;
          out += '\n';
        },
        {}, rendering);
    return out;
  }

  bool logged(std::string_view text) const { return console.output().find(text) != std::string::npos; }

  util::LogFile log{platform};
  util::MainConfig config;
  util::CalDate today{21, 12, 2002};
  util::Period period = util::makePeriod(today, 31, 0);
  PeriodStats stats;
  ReportFormat format;
  ReportRun run{platform, log, config, period, stats, format};
};

}  // namespace report::testing
