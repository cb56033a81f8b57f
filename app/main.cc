// The program's entry: the machine's platform, the steps of this build, one
// run. The only place that catches a FatalError.
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/run_context.h"
#include "app/run_steps.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/posix_file_system.h"
#include "tic/dupe_store.h"
#include "tic/stat_store.h"
#include "tic/store_paths.h"
#include "tic/tic_scan.h"

namespace {

app::RunEnd runEndOf(const tic::RunEnd& end) { return {.closeLog = end.closeLog, .exitStatus = end.exitStatus}; }

// The steps of the other parts of the program, each at its call point. The
// stores live in the current directory.
app::RunSteps makeSteps(tic::DupeStore& dupes, const tic::StorePaths& paths) {
  app::RunSteps steps;
  steps.scanTics = [&dupes, &paths](app::RunContext& ctx, std::string_view dir) {
    tic::scanTics(ctx.platform, ctx.log, dupes, paths.stat, dir, ctx.config.ticMask.view(),
                  {.dupeCheck = ctx.config.dupeCheck, .killTic = ctx.config.killTic});
  };
  steps.purgeDupes = [&paths](app::RunContext& ctx) {
    return runEndOf(tic::purgeDupes(ctx.platform.fs, ctx.log, paths.dupes));
  };
  steps.purgeStats = [&paths](app::RunContext& ctx, std::string_view argument) {
    return runEndOf(tic::purgeStats(ctx.platform, ctx.log, argument, paths));
  };
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  platform::PosixConsole console(1, platform::localeIsUtf8());
  platform::Platform machine{fs, clock, console};
  app::RunContext ctx(machine, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  const tic::StorePaths paths;
  tic::DupeStore dupes(fs, ctx.log, paths.dupes);
  app::RunSteps steps = makeSteps(dupes, paths);
  try {
    return app::runFennick(ctx, steps);
  } catch (const platform::FatalError& e) {
    ctx.log.closeAfterFailure("Fatal error " + std::to_string(e.code) + ": " + e.detail);
    return platform::exitStatusFor(e.code);
  }
}
