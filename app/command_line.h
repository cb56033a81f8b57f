// The command line: options applied to the settings in argument order, the
// option summary, the long options (one table), and the look at every
// argument before the configuration file is read (unknown arguments, -C and
// the long options).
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
// withLongOptions the lines of --help, --version and --show-settings follow.
void showHelp(platform::Console& console, bool withLongOptions);

// The long options. Each is a row of one table (name, how it takes a value,
// its --help line); the run that acts on one reads it from EarlyArgs.
enum class LongOption { kHelp, kVersion, kShowSettings, kCheck, kTables, kHtml, kInit };
struct LongOptionRow {
  enum class Value {
    kNone,      // the name alone
    kOptional,  // the name, or the name, "=" and one of choices
    kNext,      // the name, then the next argument as its value
  };
  std::string_view name;  // with its "--"
  LongOption option;
  Value value = Value::kNone;
  std::span<const std::string_view> choices;  // kOptional: the values allowed
  std::string_view helpLine;                  // code page 866; empty: --help does not list it
};
std::span<const LongOptionRow> longOptions();

// What the arguments ask before anything else is done: the configuration
// file of the last -C (keeping the default when there is none), the first
// argument that is no option of the program (refused: the run ends before
// anything is read or changed), and the long options given. Of --help and
// --version the first given wins.
struct EarlyArgs {
  enum class Stop { kNone, kHelp, kVersion };
  Stop stop = Stop::kNone;
  // The line that refuses the first unknown argument (code page 866,
  // without line end); empty when every argument is known.
  std::string refusal;
  bool showSettings = false;
  bool check = false;
  bool init = false;
  std::optional<std::string> tables;  // --tables: "" alone, else the value after "="
  std::optional<std::string> html;    // --html FILE: the file
};
EarlyArgs readEarlyArgs(const std::vector<std::string>& args, util::MainConfig& config);

// Applies every argument to ctx.config in order. Sets commandLineRead
// first; call it only while that is off. -K, -L and a help request do their
// job and answer how the run ends; arguments after them are not looked at.
// A -D value that is refused (a bound that is not a number, a start after
// the end) is logged as an error and ends the run with util::kExitFailed.
// Arguments that are no option (readEarlyArgs refused them before) and the
// long options do nothing here. -K and -L are ignored while their step is
// empty and in a settings-only reading (ctx.settingsOnly).
std::optional<util::RunEnd> parseCommandLine(RunContext& ctx, const RunSteps& steps);

}  // namespace app
