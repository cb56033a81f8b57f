#include "app/config_reader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <variant>

#include "util/address_text.h"
#include "app/command_line.h"
#include "app/kept_files.h"
#include "util/product.h"
#include "util/utf8_input.h"
#include "util/text_util.h"
#include "platform/fatal_error.h"

namespace app {

namespace {

// "Лишняя строка ADDRESS пропущена: адресов не больше 100.."
constexpr const char* kTooManyAddresses =
    "\x8B\xA8\xE8\xAD\xEF\xEF \xE1\xE2\xE0\xAE\xAA\xA0 ADDRESS \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xA0: "
    "\xA0\xA4\xE0\xA5\xE1\xAE\xA2 \xAD\xA5 \xA1\xAE\xAB\xEC\xE8\xA5 100..";
// "Лишняя строка TPLFILENAME пропущена: шаблонов не больше 1024.."
constexpr const char* kTooManyTemplates =
    "\x8B\xA8\xE8\xAD\xEF\xEF \xE1\xE2\xE0\xAE\xAA\xA0 TPLFILENAME \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xA0: "
    "\xE8\xA0\xA1\xAB\xAE\xAD\xAE\xA2 \xAD\xA5 \xA1\xAE\xAB\xEC\xE8\xA5 1024..";
// "Строка TPLFILENAME без файла результата пропущена: " + line
constexpr const char* kNoResultFile =
    "\x91\xE2\xE0\xAE\xAA\xA0 TPLFILENAME \xA1\xA5\xA7 \xE4\xA0\xA9\xAB\xA0 "
    "\xE0\xA5\xA7\xE3\xAB\xEC\xE2\xA0\xE2\xA0 \xAF\xE0\xAE\xAF\xE3\xE9\xA5\xAD\xA0: ";
// "Загружаем конфиг..."
constexpr const char* kLoadingConfig = "\x87\xA0\xA3\xE0\xE3\xA6\xA0\xA5\xAC \xAA\xAE\xAD\xE4\xA8\xA3...";
constexpr std::size_t kSeparatorWidth = 79;

bool isKey(std::string_view line, std::string_view key) {
  return util::upperCase866(util::firstWord(line)) == key;
}

using KeyResult = std::optional<util::RunEnd>;

KeyResult addAddress(RunContext& ctx, const RunSteps&, std::string_view line) {
  if (ctx.config.ownAddresses.size() >= util::kMaxOwnAddresses) {
    ctx.log.logError(kTooManyAddresses);
  } else {
    ctx.config.ownAddresses.push_back(util::parseAddressValue(line));
  }
  return std::nullopt;
}

// TPLFILENAME template result-file [post target...]. A line whose result
// file is missing or is the template itself, however its path is spelt,
// would write over the template.
KeyResult addTemplateJob(RunContext& ctx, const RunSteps&, std::string_view line) {
  if (ctx.config.templateJobs.size() >= util::kMaxTemplateJobs) {
    ctx.log.logError(kTooManyTemplates);
    return std::nullopt;
  }
  util::TemplateJob job;
  const platform::Str255 afterKey = util::dropFirstWord(line);
  job.templateFile = util::firstWord(afterKey);
  const platform::Str255 afterTemplate = util::dropFirstWord(afterKey);
  if (afterTemplate.view().find(' ') == std::string_view::npos) {
    job.outputFile = afterTemplate;
  } else {
    job.outputFile = util::firstWord(afterTemplate);
    job.postTarget = util::dropFirstWord(afterTemplate);
  }
  if (job.outputFile.empty() || samePath(ctx.platform.fs, job.outputFile.view(), job.templateFile.view())) {
    ctx.log.logError(std::string(kNoResultFile) + std::string(line));
    ctx.failed = true;
    return std::nullopt;
  }
  ctx.config.templateJobs.push_back(job);
  return std::nullopt;
}

KeyResult openLogFile(RunContext& ctx, const RunSteps&, std::string_view line) {
  ctx.log.setProductName(util::kProductName);
  ctx.config.logFile = util::dropFirstWord(line);
  ctx.logFiles.push_back(ctx.config.logFile.str());
  if (ctx.settingsOnly) return std::nullopt;
  ctx.log.openLog(ctx.config.logFile.view());
  ctx.log.logLine(std::string(kSeparatorWidth, '\xC4'));
  ctx.log.logLine(kLoadingConfig);
  return std::nullopt;
}

// The five bar characters; a shorter value changes only the positions it gives.
KeyResult setUseChars(RunContext& ctx, const RunSteps&, std::string_view line) {
  platform::Str255 value = util::dropFirstWord(line);
  for (std::size_t i = 0; i < value.size() && i < ctx.config.useChars.size(); ++i) {
    ctx.config.useChars[i] = value[i];
  }
  return std::nullopt;
}

// Keys whose value is text for people: in a UTF-8 file they are converted to
// code page 866. Every other value (paths, masks, numbers) stays as spelt.
bool isTextValueLine(std::string_view line) {
  static constexpr std::string_view kTextKeys[] = {
      "FROM", "TO", "SUBJ", "ORIGIN", "TEARLINE", "ENCODEDMESSAGE", "BEGINENCODEDSTRING", "USECHAR"};
  platform::Str255 key = util::upperCase866(util::firstWord(line));
  return std::find(std::begin(kTextKeys), std::end(kTextKeys), key.view()) != std::end(kTextKeys);
}

// The first TICPATH line applies the command line (which may end the run);
// every line scans its directory unless scanning is off.
KeyResult scanTicPath(RunContext& ctx, const RunSteps& steps, std::string_view line) {
  util::MainConfig& config = ctx.config;
  if (config.skipScan) return std::nullopt;
  if (!config.commandLineRead) {
    if (KeyResult end = parseCommandLine(ctx, steps)) return end;
  }
  if (!config.skipScan && !ctx.settingsOnly && steps.scanTics) steps.scanTics(ctx, util::dropFirstWord(line));
  return std::nullopt;
}

// A key of the driver: a value it stores in MainConfig (read with the value
// rule of its type) or an action it runs on its line.
using KeyAction = KeyResult (*)(RunContext&, const RunSteps&, std::string_view line);
struct ConfigKey {
  std::string_view name;
  std::variant<int32_t util::MainConfig::*, bool util::MainConfig::*, platform::Str255 util::MainConfig::*,
               KeyAction>
      target;
};

// Every active line is tried against each key, in this order.
const std::array<ConfigKey, 11> kConfigKeys = {{
    {"ADDRESS", &addAddress},
    {"SCREENLENGTH", &util::MainConfig::screenLength},
    {"SKIPDUPECH", &util::MainConfig::dupeCheck},
    {"TICEXT", &util::MainConfig::ticMask},
    {"KILLTIC", &util::MainConfig::killTic},
    {"MAKEANNOUNCE", &util::MainConfig::makeAnnounce},
    {"TPLFILENAME", &addTemplateJob},
    {"LOGFILE", &openLogFile},
    {"USECHAR", &setUseChars},
    {"TICPATH", &scanTicPath},
    {"HTMLFILE", &util::MainConfig::htmlFile},
}};

struct KeyApplier {
  RunContext& ctx;
  const RunSteps& steps;
  std::string_view name;
  std::string_view line;
  KeyResult operator()(int32_t util::MainConfig::*field) const {
    util::readIntKey(name, ctx.config.*field, line);
    return std::nullopt;
  }
  KeyResult operator()(bool util::MainConfig::*field) const {
    util::readBoolKey(name, ctx.config.*field, line);
    return std::nullopt;
  }
  KeyResult operator()(platform::Str255 util::MainConfig::*field) const {
    util::readStringKey(name, ctx.config.*field, 255, line);
    return std::nullopt;
  }
  KeyResult operator()(KeyAction action) const {
    return isKey(line, name) ? action(ctx, steps, line) : std::nullopt;
  }
};

}  // namespace

std::optional<util::RunEnd> applyConfigLine(RunContext& ctx, const RunSteps& steps, std::string_view line) {
  if (!util::isActiveLine(line)) return std::nullopt;
  for (const ConfigKey& key : kConfigKeys) {
    if (KeyResult end = std::visit(KeyApplier{ctx, steps, key.name, line}, key.target)) return end;
  }
  if (steps.readPostingLine) steps.readPostingLine(ctx, line);
  return std::nullopt;
}

std::optional<util::RunEnd> readMainConfig(RunContext& ctx, const RunSteps& steps) {
  std::unique_ptr<platform::File> file;
  std::string name(ctx.config.configFileName.view());
  if (int err = util::openTextFile(ctx.platform.fs, name, &file); err != 0) {
    ctx.log.logError(std::string(util::kOpenErrorHeader) + name + " (" + platform::systemErrorText(err) + ")");
    ctx.failed = true;
    return std::nullopt;
  }
  util::TextFileReader reader(*file, name, ctx.log);
  for (std::string raw; reader.next(&raw);) {
    platform::Str255 line = isTextValueLine(raw) ? reader.text(raw) : platform::Str255(raw);
    if (std::optional<util::RunEnd> end = applyConfigLine(ctx, steps, line)) return end;
  }
  platform::requireIo(file->close(), "close " + name);
  return std::nullopt;
}

std::optional<util::RunEnd> readSettingsOnly(RunContext& ctx, const RunSteps& steps) {
  ctx.settingsOnly = true;
  RunSteps looking;  // no step that acts: no scan, no purge, no report
  looking.readPostingLine = steps.readPostingLine;
  if (std::optional<util::RunEnd> end = readMainConfig(ctx, looking)) return end;
  if (!ctx.config.commandLineRead) return parseCommandLine(ctx, looking);
  return std::nullopt;
}

}  // namespace app
