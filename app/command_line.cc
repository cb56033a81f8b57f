#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/text_util.h"

namespace app {

namespace {

constexpr std::array<std::string_view, 19> kHelpLines = {
    " -D<N1[/N2]>      - \xAF\xA5\xE0\xA8\xAE\xA4, \xA7\xA0 \xAA\xAE\xE2\xAE\xE0\xEB\xA9 \xA4\xA5\xAB\xA0\xE2\xEC "
    "\xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3",
    " N1 \xAF\xAE\xAA\xA0\xA7\xEB\xA2\xA0\xA5\xE2, \xAD\xA0 \xE1\xAA\xAE\xAB\xEC\xAA\xAE \xA4\xAD\xA5\xA9 "
    "\xAD\xE3\xA6\xAD\xAE \xA2\xA5\xE0\xAD\xE3\xE2\xEC\xE1\xEF \xAD\xA0\xA7\xA0\xA4, \xE7\xE2\xAE\xA1\xEB",
    " \xAF\xAE\xAB\xE3\xE7\xA8\xE2\xEC \xA4\xA5\xAD\xEC \xAD\xA0\xE7\xA0\xAB\xA0 \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8;",
    " N2 \xAF\xAE\xAA\xA0\xA7\xEB\xA2\xA0\xA5\xE2, \xAD\xA0 \xE1\xAA\xAE\xAB\xEC\xAA\xAE \xA4\xAD\xA5\xA9 "
    "\xAD\xE3\xA6\xAD\xAE \xA2\xA5\xE0\xAD\xE3\xE2\xEC\xE1\xEF \xAD\xA0\xA7\xA0\xA4, \xE7\xE2\xAE\xA1\xEB",
    " \xAF\xAE\xAB\xE3\xE7\xA8\xE2\xEC \xA4\xA5\xAD\xEC \xAA\xAE\xAD\xE6\xA0 \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8;",
    " \x8D\xA0\xAF\xE0\xA8\xAC\xA5\xE0 -d2/0 \xA4\xA0\xE1\xE2 \xAF\xAE\xE1\xAB\xA5\xA4\xAD\xA8\xA5 \xA4\xA2\xA0 "
    "\xA4\xAD\xEF + \xE1\xA5\xA3\xAE\xA4\xAD\xEF",
    "",
    " -C<filename.ext> - \xA0\xAB\xEC\xE2\xA5\xE0\xAD\xA0\xE2\xA8\xA2\xAD\xAE\xA5 \xA8\xAC\xEF "
    "\xAA\xAE\xAD\xE4\xA8\xA3\xA0",
    " -S               - \xA2\xEB\xA2\xA5\xE1\xE2\xA8 \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3 \xA2 \xE4\xA0\xA9\xAB",
    " -P               - \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xAF\xAE\xAC\xA5\xE9\xA5\xAD\xA8\xA5 "
    "\xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8 \xA2 \xED\xE5\xA8",
    " -E<mask>         - \xAC\xA0\xE1\xAA\xA0 \xA4\xAB\xEF \xE4\xA0\xA9\xAB\xAE\xA2 \xE1 \xE2\xA8\xAA\xA0\xAC\xA8",
    " -O<filename.ext> - \xA8\xAC\xEF \xE4\xA0\xA9\xAB\xA0, \xA2 \xAA\xAE\xE2\xAE\xE0\xEB\xA9 "
    "\xA2\xEB\xA2\xAE\xA4\xA8\xE2\xEC \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xE3",
    " -R               \xC4 \xAE\xE2\xAC\xA5\xAD\xA8\xE2\xEC \xE1\xAA\xA0\xAD\xA8\xE0\xAE\xA2\xA0\xAD\xA8\xA5 TIC",
    " -K               \xC4 \xAF\xE0\xAE\xAF\xE3\xE0\xA6\xA8\xE2\xEC \xA8\xAD\xE4\xAE\xE0\xAC\xA0\xE6\xA8\xEE "
    "\xAE \xA4\xE3\xAF\xA0\xE5",
    " -L<n>            \xC4 \xAE\xE1\xE2\xA0\xA2\xA8\xE2\xEC \xA8\xAD\xE4\xAE\xE0\xAC\xA0\xE6\xA8\xEE \xA4\xAB\xEF "
    "\xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8",
    "                    \xA7\xA0 \xAF\xAE\xE1\xAB\xA5\xA4\xAD\xA8\xA5 <n> \xA4\xAD\xA5\xA9",
    " -J               \xC4 \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xAF\xE0\xAE\xA2\xA5\xE0\xAA\xE3 "
    "\xAD\xA0 \xA4\xE3\xAF\xEB",
    " -F               \xC4 \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xE3\xA4\xA0\xAB\xA5\xAD\xA8\xA5 TIC",
    " -I               \xC4 \xAF\xA5\xE0\xA5\xAA\xAB\xEE\xE7\xA8\xE2\xEC \xA2\xEB\xA2\xAE\xA4 \xAD\xA0 "
    "\xED\xAA\xE0\xA0\xAD \xE1\xE2\xA0\xE2\xA8\xE1\xE2\xA8\xAA\xA8",
};

// What --help prints after the 19 lines.
constexpr std::array<std::string_view, 4> kLongOptionLines = {
    " --help           - \xED\xE2\xAE\xE2 \xE1\xAF\xA8\xE1\xAE\xAA",
    " --version        - \xAD\xA0\xA7\xA2\xA0\xAD\xA8\xA5 \xA8 \xA2\xA5\xE0\xE1\xA8\xEF "
    "\xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xEB",
    " --show-settings  - \xAF\xAE\xAA\xA0\xA7\xA0\xE2\xEC \xA4\xA5\xA9\xE1\xE2\xA2\xE3\xEE\xE9\xA8\xA5 "
    "\xAD\xA0\xE1\xE2\xE0\xAE\xA9\xAA\xA8 \xAF\xA5\xE0\xA5\xA4 \xAE\xE2\xE7\xA5\xE2\xAE\xAC",
    // "записать пример настроек в fennick.cfg"
    " --init           - \xA7\xA0\xAF\xA8\xE1\xA0\xE2\xEC \xAF\xE0\xA8\xAC\xA5\xE0 "
    "\xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA \xA2 fennick.cfg",
};
// "Ошибка в параметре периода " + argument + ": нужно -D<N1[/N2]>, числа, N1 не меньше N2.."
constexpr const char* kBadPeriodHead =
    "\x8E\xE8\xA8\xA1\xAA\xA0 \xA2 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xA5 \xAF\xA5\xE0\xA8\xAE\xA4\xA0 ";
constexpr const char* kBadPeriodTail =
    ": \xAD\xE3\xA6\xAD\xAE -D<N1[/N2]>, \xE7\xA8\xE1\xAB\xA0, N1 \xAD\xA5 \xAC\xA5\xAD\xEC\xE8\xA5 N2..";
// "Неизвестный параметр пропущен: " + argument
constexpr const char* kUnknownOption =
    "\x8D\xA5\xA8\xA7\xA2\xA5\xE1\xE2\xAD\xEB\xA9 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0 "
    "\xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD: ";

// The option keys of the program, and those the summary lists that do nothing.
constexpr std::array<std::string_view, 10> kOptionKeys = {"-D", "-R", "-P", "-C", "-E",
                                                          "-K", "-L", "-I", "-J", "-F"};
constexpr std::array<std::string_view, 2> kListedOnlyKeys = {"-S", "-O"};
// The arguments read before the configuration file.
constexpr std::array<std::string_view, 4> kEarlyArgs = {"--help", "--version", "--show-settings", "--init"};

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The option key of an argument: its first character and its second in
// capitals; arguments of fewer than two characters have none.
std::string optionKey(std::string_view arg) {
  if (arg.size() < 2) return std::string();
  return {arg[0], util::upperChar866(arg[1])};
}

bool asksForHelp(std::string_view arg) {
  if (!arg.empty() && arg[0] == '?') return true;
  return arg.size() >= 2 && (arg[1] == '?' || arg[1] == 'h' || arg[1] == 'H');
}

// A bound of -D: a number of the common rule that fits 16 bits.
bool readBound(std::string_view text, int16_t* out) {
  int64_t n = 0;
  if (!util::parseNumber(text, &n) || n < INT16_MIN || n > INT16_MAX) return false;
  *out = static_cast<int16_t>(n);
  return true;
}

// -D<N1>[/<N2>]. Refused (false, config unchanged) when a bound is not a
// number or the period would start after it ends (N1 below N2).
bool applyPeriod(std::string_view arg, util::MainConfig& config) {
  std::string_view rest = arg.substr(2);
  std::size_t slash = rest.find('/');
  int16_t start = 0;
  int16_t end = config.endDaysBack;
  if (!readBound(rest.substr(0, slash), &start)) return false;
  if (slash != std::string_view::npos && !readBound(rest.substr(slash + 1), &end)) return false;
  if (start < end) return false;
  config.startDaysBack = start;
  config.endDaysBack = end;
  return true;
}

}  // namespace

std::span<const std::string_view> helpLines() { return kHelpLines; }

void showHelp(platform::Console& console, bool withLongOptions) {
  std::string text;
  auto add = [&text](std::string_view line) {
    text += line;
    text += '\n';
  };
  for (std::string_view line : kHelpLines) add(line);
  if (withLongOptions)
    for (std::string_view line : kLongOptionLines) add(line);
  console.write(text);
}

EarlyArgs readEarlyArgs(const std::vector<std::string>& args, util::MainConfig& config) {
  EarlyArgs early;
  for (const std::string& arg : args) {
    if (optionKey(arg) == "-C") config.configFileName = std::string_view(arg).substr(2);
    if (early.stop == EarlyArgs::Stop::kNone) {
      if (arg == "--help") early.stop = EarlyArgs::Stop::kHelp;
      if (arg == "--version") early.stop = EarlyArgs::Stop::kVersion;
      if (arg == "--init") early.stop = EarlyArgs::Stop::kInit;
    }
    if (arg == "--show-settings") early.showSettings = true;
  }
  return early;
}

std::optional<util::RunEnd> parseCommandLine(RunContext& ctx, const RunSteps& steps) {
  util::MainConfig& config = ctx.config;
  config.commandLineRead = true;
  for (const std::string& arg : ctx.args) {
    std::string key = optionKey(arg);
    std::string_view rest = arg.size() > 2 ? std::string_view(arg).substr(2) : std::string_view();
    if (key == "-D") {
      if (!applyPeriod(arg, config)) {
        ctx.log.logError(std::string(kBadPeriodHead) + arg + kBadPeriodTail);
        return util::RunEnd{.closeLog = true, .exitStatus = util::kExitFailed};
      }
    } else if (key == "-R") {
      config.skipScan = true;
    } else if (key == "-P") {
      config.makeAnnounce = !config.makeAnnounce;
    } else if (key == "-C") {
      config.configFileName = rest;
    } else if (key == "-E") {
      config.ticMask = rest;
    } else if (key == "-K" && steps.purgeDupes) {
      return steps.purgeDupes(ctx);
    } else if (key == "-L" && steps.purgeStats) {
      return steps.purgeStats(ctx, arg);
    } else if (key == "-I") {
      config.showResult = !config.showResult;
    } else if (key == "-J") {
      config.dupeCheck = !config.dupeCheck;
    } else if (key == "-F") {
      config.killTic = !config.killTic;
    }
    if (asksForHelp(arg)) {
      showHelp(ctx.platform.console, false);
      return util::RunEnd{.closeLog = false, .exitStatus = 0, .statusStands = true};
    }
    if (!isOneOf(key, kOptionKeys) && !isOneOf(key, kListedOnlyKeys) && !isOneOf(arg, kEarlyArgs)) {
      ctx.log.warn(std::string(kUnknownOption) + arg);
    }
  }
  return std::nullopt;
}

}  // namespace app
