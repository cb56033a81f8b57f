// The main configuration file: every line takes effect as it is read.
// LOGFILE opens the log, TICPATH applies the command line the first time and
// scans its directory; every active line then goes to the posting keys.
#pragma once

#include <optional>
#include <string_view>

#include "app/run_context.h"
#include "app/run_steps.h"

namespace app {

// Reads ctx.config.configFileName. A file that cannot be opened is passed
// over with an error line naming it and the reason (ctx.failed is set). Answers how the run ends when the
// command line, applied at the first TICPATH line, ended it; nothing otherwise.
std::optional<util::RunEnd> readMainConfig(RunContext& ctx, const RunSteps& steps);

// The configuration and then the command line, for their settings alone, by
// runs that only look (the tables, the page, the check): nothing is acted
// on. LOGFILE names the log without opening it (ctx.config.logFile,
// ctx.logFiles), TICPATH scans nothing, -K and -L are ignored; every key
// still sets what it sets, the posting keys included, and the command line
// still takes effect at the first TICPATH line. Sets ctx.settingsOnly.
// Answers how the run ends when a help request ended it.
std::optional<util::RunEnd> readSettingsOnly(RunContext& ctx, const RunSteps& steps);

// Applies one line (comments are passed over) as readMainConfig does.
std::optional<util::RunEnd> applyConfigLine(RunContext& ctx, const RunSteps& steps, std::string_view line);

}  // namespace app
