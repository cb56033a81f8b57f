// The order of one run: posting defaults, the configuration (with its log
// and scans), the command line, the period line, the report, the closing
// line. The steps other parts do come in through RunSteps.
#pragma once

#include <string_view>

#include "app/run_context.h"
#include "app/run_steps.h"

namespace app {

// The run lock of the working directory: one run at a time holds it; a
// second run waits for it up to kRunLockWaitMs, then ends with
// util::kExitLocked.
inline constexpr std::string_view kRunLockName = "fennick.lock";
inline constexpr int kRunLockWaitMs = 60000;

// Runs the program on ctx.args and answers the exit status. An argument
// that is no option ends the run first, with one line on standard error
// and util::kExitFailed, before anything is read or changed; so does a long
// option whose run this build does not have. --help and --version answer
// at once; every other run first takes steps.lockFile into ctx.runLock,
// except a --check run (ctx.check), which only asks whether it is held: its
// platform must keep every change from the disk. A FatalError thrown by a
// step passes through; main() handles it. When standard output could not
// be written (console.outputError(), a closed pipe excepted) a line on
// standard error says so at the end, and a status of 0 becomes
// util::kExitFailed.
int runFennick(RunContext& ctx, const RunSteps& steps);

// The settings in force, as configuration lines, for --show-settings: the
// driver's keys, the log file, the posting keys, then the fields only
// options set.
void showSettings(RunContext& ctx);

}  // namespace app
