#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/text_util.h"

namespace app {

namespace {

// The array size is fixed: a line too many does not compile, while a line too few leaves an empty
// one at the end. A hex escape swallows every hex digit after it, so text that starts with 0-9 or
// a-f right behind an escape needs a new literal.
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

// The values --tables takes after "=".
constexpr std::array<std::string_view, 2> kTableForms = {"text", "json"};

// Every long option. A row whose run is not wired into this build is still
// known: runFennick refuses it by name, and nothing is read or changed.
using Value = LongOptionRow::Value;
constexpr std::array<LongOptionRow, 7> kLongOptions = {{
    {"--help",
     LongOption::kHelp,
     Value::kNone,
     {},
     " --help           - \xED\xE2\xAE\xE2 \xE1\xAF\xA8\xE1\xAE\xAA"},
    {"--version",
     LongOption::kVersion,
     Value::kNone,
     {},
     " --version        - \xAD\xA0\xA7\xA2\xA0\xAD\xA8\xA5 \xA8 \xA2\xA5\xE0\xE1\xA8\xEF "
     "\xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xEB"},
    {"--show-settings",
     LongOption::kShowSettings,
     Value::kNone,
     {},
     " --show-settings  - \xAF\xAE\xAA\xA0\xA7\xA0\xE2\xEC \xA4\xA5\xA9\xE1\xE2\xA2\xE3\xEE\xE9\xA8\xA5 "
     "\xAD\xA0\xE1\xE2\xE0\xAE\xA9\xAA\xA8 \xAF\xA5\xE0\xA5\xA4 \xAE\xE2\xE7\xA5\xE2\xAE\xAC"},
    {"--check",
     LongOption::kCheck,
     Value::kNone,
     {},
     // " --check          - проверить настройку, ничего не меняя"
     " --check          - \xAF\xE0\xAE\xA2\xA5\xE0\xA8\xE2\xEC \xAD\xA0\xE1\xE2\xE0\xAE\xA9\xAA\xE3, "
     "\xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 \xAC\xA5\xAD\xEF\xEF"},
    {"--tables", LongOption::kTables, Value::kOptional, kTableForms,
     // " --tables[=json]  - таблицы периода на экран: текст или json"
     " --tables[=json]  - \xE2\xA0\xA1\xAB\xA8\xE6\xEB \xAF\xA5\xE0\xA8\xAE\xA4\xA0 \xAD\xA0 "
     "\xED\xAA\xE0\xA0\xAD: \xE2\xA5\xAA\xE1\xE2 \xA8\xAB\xA8 json"},
    {"--html",
     LongOption::kHtml,
     Value::kNext,
     {},
     // " --html <file>    - страница периода с графиками в файл"
     " --html <file>    - \xE1\xE2\xE0\xA0\xAD\xA8\xE6\xA0 \xAF\xA5\xE0\xA8\xAE\xA4\xA0 \xE1 "
     "\xA3\xE0\xA0\xE4\xA8\xAA\xA0\xAC\xA8 \xA2 \xE4\xA0\xA9\xAB"},
    // "записать пример настроек в fennick.cfg"
    {"--init",
     LongOption::kInit,
     Value::kNone,
     {},
     " --init           - \xA7\xA0\xAF\xA8\xE1\xA0\xE2\xEC \xAF\xE0\xA8\xAC\xA5\xE0 "
     "\xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA \xA2 fennick.cfg"},
}};

// The short options: the key, and whether text may follow it. -S and -O,
// which the summary lists, are passed over with any text after them.
struct ShortOption {
  std::string_view key;
  bool takesText;
};
constexpr std::array<ShortOption, 12> kShortOptions = {{{"-D", true},
                                                        {"-R", false},
                                                        {"-P", false},
                                                        {"-C", true},
                                                        {"-E", true},
                                                        {"-K", false},
                                                        {"-L", true},
                                                        {"-I", false},
                                                        {"-J", false},
                                                        {"-F", false},
                                                        {"-S", true},
                                                        {"-O", true}}};

// "Неизвестный параметр \"" + argument + "\": запуск отменён, ничего не сделано
// (список параметров: fennick --help)"
constexpr const char* kUnknownHead =
    "\x8D\xA5\xA8\xA7\xA2\xA5\xE1\xE2\xAD\xEB\xA9 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0 \"";
constexpr const char* kUnknownTail =
    "\": \xA7\xA0\xAF\xE3\xE1\xAA \xAE\xE2\xAC\xA5\xAD\xF1\xAD, \xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 "
    "\xE1\xA4\xA5\xAB\xA0\xAD\xAE (\xE1\xAF\xA8\xE1\xAE\xAA \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xAE\xA2: "
    "fennick --help)";
// "После " + option + " нужно имя файла: запуск отменён, ничего не сделано"
constexpr const char* kNoValueHead = "\x8F\xAE\xE1\xAB\xA5 ";
constexpr const char* kNoValueTail =
    " \xAD\xE3\xA6\xAD\xAE \xA8\xAC\xEF \xE4\xA0\xA9\xAB\xA0: \xA7\xA0\xAF\xE3\xE1\xAA "
    "\xAE\xE2\xAC\xA5\xAD\xF1\xAD, \xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 \xE1\xA4\xA5\xAB\xA0\xAD\xAE";

// "Ошибка в параметре периода " + argument + ": нужно -D<N1[/N2]>, числа, N1 не меньше N2.."
constexpr const char* kBadPeriodHead =
    "\x8E\xE8\xA8\xA1\xAA\xA0 \xA2 \xAF\xA0\xE0\xA0\xAC\xA5\xE2\xE0\xA5 \xAF\xA5\xE0\xA8\xAE\xA4\xA0 ";
constexpr const char* kBadPeriodTail =
    ": \xAD\xE3\xA6\xAD\xAE -D<N1[/N2]>, \xE7\xA8\xE1\xAB\xA0, N1 \xAD\xA5 \xAC\xA5\xAD\xEC\xE8\xA5 N2..";
// The option key of an argument: its first character and its second in
// capitals; arguments of fewer than two characters have none.
std::string optionKey(std::string_view arg) {
  if (arg.size() < 2) return std::string();
  // The braces list two characters, so "-d14/7" gives "-D". The first character stays as typed,
  // which is why "/D7" matches no option.
  return {arg[0], util::upperChar866(arg[1])};
}

// The second character decides whatever the first one is, so "-h", "/H" and "xh" all count.
// "--help" does not, its second character being a dash; readEarlyArgs answers that one.
bool asksForHelp(std::string_view arg) {
  if (!arg.empty() && arg[0] == '?') return true;
  return arg.size() >= 2 && (arg[1] == '?' || arg[1] == 'h' || arg[1] == 'H');
}

// The row of the long option that arg names, alone or with "=" and a value.
const LongOptionRow* findLongOption(std::string_view arg) {
  const std::string_view name = arg.substr(0, arg.find('='));
  for (const LongOptionRow& row : kLongOptions)
    if (row.name == name) return &row;
  return nullptr;
}

// Whether arg is a short option as its row allows it, or a help request.
bool isShortOption(std::string_view arg) {
  if (asksForHelp(arg)) return true;
  const std::string key = optionKey(arg);
  for (const ShortOption& option : kShortOptions)
    if (option.key == key) return option.takesText || arg.size() == 2;
  return false;
}

// Shows control bytes of an argument as "?" in the line that names it.
std::string shownArgument(std::string_view arg) {
  std::string out(arg);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  return out;
}

std::string unknownArgument(std::string_view arg) {
  return std::string(kUnknownHead) + shownArgument(arg) + kUnknownTail;
}

// Reads the long option at args[*at] into early (moving *at past a value
// that follows it); answers the refusal line, empty when it is known.
std::string readLongOption(const std::vector<std::string>& args, std::size_t* at, EarlyArgs& early) {
  const std::string& arg = args[*at];
  const LongOptionRow* row = findLongOption(arg);
  if (row == nullptr) return unknownArgument(arg);
  const std::size_t eq = arg.find('=');
  std::optional<std::string> value;
  if (eq != std::string::npos) {
    value = arg.substr(eq + 1);
    const bool allowed = row->value == LongOptionRow::Value::kOptional &&
                         std::find(row->choices.begin(), row->choices.end(), *value) != row->choices.end();
    if (!allowed) return unknownArgument(arg);
  }
  if (row->value == LongOptionRow::Value::kNext) {
    if (*at + 1 >= args.size() || args[*at + 1].empty()) return std::string(kNoValueHead) + arg + kNoValueTail;
    value = args[++*at];
  }
  switch (row->option) {
    case LongOption::kHelp:
      if (early.stop == EarlyArgs::Stop::kNone) early.stop = EarlyArgs::Stop::kHelp;
      break;
    case LongOption::kVersion:
      if (early.stop == EarlyArgs::Stop::kNone) early.stop = EarlyArgs::Stop::kVersion;
      break;
    case LongOption::kShowSettings: early.showSettings = true; break;
    case LongOption::kCheck: early.check = true; break;
    case LongOption::kTables: early.tables = value.value_or(std::string()); break;
    case LongOption::kHtml: early.html = value; break;
    case LongOption::kInit: early.init = true; break;
  }
  return std::string();
}

// A bound of -D: a number of the common rule that fits 16 bits.
bool readBound(std::string_view text, int16_t* out) {
  // Read wide and checked before the cast: 99999 squeezed into 16 bits would become -31073 instead
  // of being refused.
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
  // Without a slash the end already in force stays. After "-D14/7" a later "-D10" therefore means
  // 10/7, and a later "-D5" is refused because 5 is below 7.
  int16_t end = config.endDaysBack;
  if (!readBound(rest.substr(0, slash), &start)) return false;
  if (slash != std::string_view::npos && !readBound(rest.substr(slash + 1), &end)) return false;
  if (start < end) return false;
  // Both fields are stored only after every check has passed, so a bad second bound cannot leave a
  // new start beside the old end.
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
    for (const LongOptionRow& row : kLongOptions)
      if (!row.helpLine.empty()) add(row.helpLine);
  console.write(text);
}

std::span<const LongOptionRow> longOptions() { return kLongOptions; }

EarlyArgs readEarlyArgs(const std::vector<std::string>& args, util::MainConfig& config) {
  EarlyArgs early;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    std::string refusal;
    if (arg.starts_with("--")) {
      refusal = readLongOption(args, &at, early);
    } else if (!isShortOption(arg)) {
      refusal = unknownArgument(arg);
    } else if (optionKey(arg) == "-C") {
      config.configFileName = std::string_view(arg).substr(2);
    }
    if (!refusal.empty() && early.refusal.empty()) early.refusal = std::move(refusal);
  }
  return early;
}

std::optional<util::RunEnd> parseCommandLine(RunContext& ctx, const RunSteps& steps) {
  util::MainConfig& config = ctx.config;
  config.commandLineRead = true;
  for (std::size_t at = 0; at < ctx.args.size(); ++at) {
    const std::string& arg = ctx.args[at];
    if (arg.starts_with("--")) {
      // Read before the configuration; the value of one that takes the
      // next argument is no option.
      const LongOptionRow* row = findLongOption(arg);
      if (row != nullptr && row->value == LongOptionRow::Value::kNext) ++at;
      continue;
    }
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
    } else if (key == "-K" && steps.purgeDupes && !ctx.settingsOnly) {
      return steps.purgeDupes(ctx);
    } else if (key == "-L" && steps.purgeStats && !ctx.settingsOnly) {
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
  }
  return std::nullopt;
}

}  // namespace app
