// The command line: options applied to the settings in argument order, the
// option summary, and the arguments that are looked at before the
// configuration file is read (-C, --help, --version, --show-settings,
// --init).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_context.h"
#include "app/run_steps.h"
#include "platform/console.h"

namespace app {

// The 19 lines of the option summary, code page 866, without line ends.
std::span<const std::string_view> helpLines();
// Writes the option summary to the console (not to the log); with
// withLongOptions the lines of --help, --version, --show-settings and --init
// follow.
void showHelp(platform::Console& console, bool withLongOptions);

// What the arguments ask before anything else is done: the configuration
// file of the last -C (keeping the default when there is none), and whether
// --help, --version or --init ends the run at once (the first of them given
// wins).
struct EarlyArgs {
  enum class Stop { kNone, kHelp, kVersion, kInit };
  Stop stop = Stop::kNone;
  bool showSettings = false;
};
EarlyArgs readEarlyArgs(const std::vector<std::string>& args, util::MainConfig& config);

// Applies every argument to ctx.config in order. Sets commandLineRead
// first; call it only while that is off. -K, -L and a help request do their
// job and answer how the run ends; arguments after them are not looked at.
// A -D value that is refused (a bound that is not a number, a start after
// the end) is logged as an error and ends the run with util::kExitFailed.
// An unknown argument gets a warning on standard error (-S and -O, listed
// by the summary, do not). -K and -L are ignored while their step is empty.
std::optional<util::RunEnd> parseCommandLine(RunContext& ctx, const RunSteps& steps);

}  // namespace app
