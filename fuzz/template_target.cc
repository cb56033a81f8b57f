// A report template, expanded against a small store: the tickets below are
// taken in once per process; every input gets its own copy of the period's
// tables (templates reorder them) and its own format settings.
#include <string>

#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "platform/fatal_error.h"
#include "report/report_format.h"
#include "report/period_stats.h"
#include "report/template_engine.h"
#include "tic/dupe_store.h"
#include "tic/tic_scan.h"
#include "util/address_text.h"
#include "util/calendar.h"
#include "util/log_file.h"
#include "util/main_config.h"

namespace fuzz {

namespace {

struct StoreTicket {
  const char* name;
  int day;
  const char* text;
};

// Incoming and outgoing files, three areas, two links, two origins.
constexpr StoreTicket kTickets[] = {
    {"ap021220.tic", 20,
     "Area NASA\r\nAreadesc NASA pictures of the day\r\nOrigin 1:153/757\r\nFrom 2:5020/1042\r\n"
     "To 2:5020/9999\r\nSize 2770507\r\n"},
    {"ap021221.tic", 21, "Area NASA\r\nOrigin 1:153/757\r\nFrom 2:5020/1042\r\nSize 1048576\r\n"},
    {"nd021220.tic", 20,
     "Area NODEDIFF\r\nAreadesc Nodelist differences\r\nOrigin 2:2/0\r\nFrom 2:5020/9999\r\n"
     "To 2:5020/1042.3\r\nSize 3456\r\n"},
    {"fsxinfo.tic", 21, "Area FSX_INFO\nOrigin 21:1/100\nFrom 2:5020/1\nSize 0\n"},
};

util::MainConfig storeConfig() {
  util::MainConfig config;
  config.ownAddresses.push_back(util::parseAddressValue("ADDRESS 2:5020/9999"));
  config.ownAddresses.push_back(util::parseAddressValue("ADDRESS 2:5020/9999.1"));
  return config;
}

// The period's tables of the store, read once.
const report::PeriodStats& storeStats(const util::MainConfig& config, const util::Period& period,
                                      util::CalDate today) {
  static const report::PeriodStats stats = [&] {
    Sandbox box;
    util::LogFile log(box.platform);
    for (const StoreTicket& t : kTickets) {
      std::string name = std::string("inbound/") + t.name;
      box.put(name, t.text);
      box.dir.setModTime(name, 2002, 12, t.day, 10, 30, 0);
    }
    tic::DupeStore dupes(box.fs, log, "dupes.fk");
    tic::scanTics(box.platform, log, dupes, "stat.fk", "inbound/", "*.tic",
                  {.dupeCheck = false, .killTic = false});
    report::PeriodStats s;
    report::readPeriodStats(box.platform, log, config, period, today, &s, "stat.fk");
    return s;
  }();
  return stats;
}

}  // namespace

void fuzzTemplate(std::span<const uint8_t> data) {
  static const util::MainConfig config = storeConfig();
  Sandbox box;
  const util::CalDate today = util::calDateOf(box.clock.now());
  const util::Period period = util::makePeriod(today, 31, 0);
  report::PeriodStats stats = storeStats(config, period, today);
  box.put(splitInput(data, "report.tpl"));
  util::LogFile log(box.platform);
  report::ReportFormat format = report::makeReportFormat(config);
  report::ReportRun run{box.platform, log, config, period, stats, format};
  try {
    report::runTemplate(run, "report.tpl", [](std::string_view) {});
  } catch (const platform::FatalError&) {
  }
}

}  // namespace fuzz
