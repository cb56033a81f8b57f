// The main configuration file: every line takes effect as it is read,
// through the row of ctx.keys that its first word names. LOGFILE opens the
// log, TICPATH applies the command line the first time and scans its
// directory. A line whose key no row names, or whose value does not read
// whole, is applied as it reads and draws one warning naming the file and
// the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/run_context.h"
#include "app/run_steps.h"

namespace app {

// Where a configuration line stands, for the warnings about it.
struct LinePlace {
  std::string file;
  int number = 0;  // from 1
};

// Adds the driver's keys to ctx.keys, in the order --show-settings lists
// them. ctx and steps must outlive the table.
void registerDriverKeys(RunContext& ctx, const RunSteps& steps);

// Reads ctx.config.configFileName through ctx.keys. A file that cannot be
// opened is passed over with an error line naming it and the reason
// (ctx.failed is set). Answers how the run ends when the command line,
// applied at the first TICPATH line, ended it; nothing otherwise.
std::optional<util::RunEnd> readMainConfig(RunContext& ctx);

// The configuration and then the command line, for their settings alone, by
// runs that only look (the tables, the page, the check): nothing is acted
// on. LOGFILE names the log without opening it (ctx.config.logFile,
// ctx.logFiles), TICPATH scans nothing, -K and -L are ignored; every key
// still sets what it sets, the posting keys included, and the command line
// still takes effect at the first TICPATH line. Sets ctx.settingsOnly,
// which those three places heed. Answers how the run ends when a help
// request ended it. REQUIRES: the keys are registered (registerDriverKeys).
std::optional<util::RunEnd> readSettingsOnly(RunContext& ctx, const RunSteps& steps);

// Applies one line (comments are passed over) as readMainConfig does.
std::optional<util::RunEnd> applyConfigLine(RunContext& ctx, std::string_view line, const LinePlace& place);

}  // namespace app
