// The template language of the reports. A template is read line by line:
// ";" lines are comments, format directives change the run's ReportFormat,
// a section directive alone on its line takes the next line as a pattern and
// writes it once per entry of a table, and every other line is written with
// its total macros replaced. Every line handled is a Str255: text pushed
// past the 255th character is cut.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "util/log_file.h"
#include "util/main_config.h"
#include "platform/platform.h"
#include "platform/str_n.h"
#include "report/entry_lines.h"
#include "report/report_format.h"
#include "report/period_stats.h"
#include "util/calendar.h"

namespace report {

// What one report run works with. The driver owns every record; the stats'
// table order and the format settings change as templates run and stay so
// for later templates of the run.
struct ReportRun {
  platform::Platform& platform;
  util::LogFile& log;
  const util::MainConfig& config;
  const util::Period& period;
  PeriodStats& stats;
  ReportFormat& format;
};

// Receives each written line, without its line end.
using LineWriter = std::function<void(std::string_view line)>;
// Gives the next template line; false at the end of the template.
using LineSource = std::function<bool(Str255* line)>;

// Opens the template and handles all its lines. A template that cannot be
// opened writes "Не могу прочитать шаблон <name>" to the log (its console
// copy to standard error) and nothing
// else (answers false). Read failures end the run.
bool runTemplate(ReportRun& run, std::string_view templateFile, const LineWriter& write);

// Handles the lines of any source as runTemplate does with a file's. A
// "#" line that looks like a directive and is none gets one warning naming
// templateName and the line's number (report/template_lint). The section
// lines come by either way to the same bytes (the tests compare them).
void processTemplate(ReportRun& run, const LineSource& next, const LineWriter& write,
                     std::string_view templateName = {}, LineRendering rendering = LineRendering::kPlanned);

enum class AlignMode { kRight, kLeft, kCenter };

// Fills a whole line with spaces to width: right puts them before the text;
// centred adds one after and one before while the text is short (so an odd
// shortfall ends one character past the width). Never beyond 255.
Str255 alignLine(std::string_view text, int width, AlignMode mode);

}  // namespace report
