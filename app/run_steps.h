// The steps of a run that the other parts of the program do: the driver
// calls each at its place in the run and knows nothing of how it is done.
// An empty step is one this build does not have; the driver then behaves as
// if the key or option that calls it were not there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/config_keys.h"
#include "util/run_end.h"

namespace app {

struct RunContext;

// What a run that only shows the period's figures (--tables, --html) gives.
struct TablesRequest {
  enum class Form { kNone, kText, kJson };
  Form form = Form::kNone;  // the tables on standard output, in this form
  std::string htmlFile;     // the page written here; empty: none
};

struct RunSteps {
  // The run lock of the working directory (flock() on this file), taken
  // before the configuration is read; empty: the run takes none.
  std::string lockFile;
  // Before the configuration is read: the posting settings take their defaults.
  std::function<void(RunContext&)> initPosting;
  // Before the configuration is read, after the driver's own keys: adds the
  // keys of the other parts (the posting keys) to ctx.keys.
  std::function<void(RunContext&, util::ConfigKeys&)> registerKeys;
  // A TICPATH line: scans dir + config.ticMask (dir ends with the separator);
  // sets ctx.failed when the directory cannot be read.
  std::function<void(RunContext&, std::string_view dir)> scanTics;
  // -K: the dupe store is removed; the run ends as the answer says.
  std::function<util::RunEnd(RunContext&)> purgeDupes;
  // -L<n>: the statistics store keeps its last n days; argument is the whole "-L<n>".
  std::function<util::RunEnd(RunContext&, std::string_view argument)> purgeStats;
  // The report of ctx.period: reads the statistics store, writes every
  // result file and hands those that name a post target to postResult. An
  // empty store ends the run without closeLog. A job whose template or
  // result file does not open sets ctx.failed.
  std::function<util::RunEnd(RunContext&)> buildReport;
  // Posts one closed result file into the echo postTarget names (called by
  // the report only while posting is on).
  // Sets ctx.failed when the post had an error.
  std::function<void(RunContext&, std::string_view postTarget, std::string_view resultFile)> postResult;
  // The files the other parts keep (stores, working file, echo-export
  // list): no result file may be written over them.
  std::function<std::vector<std::string>(RunContext&)> keptFiles;
  // --tables and --html: reads the statistics store for ctx.period and
  // prints the tables and/or writes the page, nothing else (no log, no
  // result file). A missing store gives empty tables.
  std::function<void(RunContext&, const TablesRequest&)> showTables;
};

}  // namespace app
