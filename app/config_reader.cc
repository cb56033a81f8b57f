#include "app/config_reader.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "util/address_text.h"
#include "app/command_line.h"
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

bool isKey(std::string_view line, std::string_view key) { return util::upperCase866(util::firstWord(line)) == key; }

void addAddress(RunContext& ctx, std::string_view line) {
  if (ctx.config.ownAddresses.size() >= util::kMaxOwnAddresses) {
    ctx.log.logError(kTooManyAddresses);
    return;
  }
  ctx.config.ownAddresses.push_back(util::parseAddressValue(line));
}

// Whether two path texts name one file: equal as written, or equal once
// both are made absolute with "." and ".." folded ("./t.tpl" is "t.tpl").
bool samePath(platform::FileSystem& fs, std::string_view a, std::string_view b) {
  if (a == b) return true;
  std::string fullA;
  std::string fullB;
  return fs.fullPath(a, &fullA) == 0 && fs.fullPath(b, &fullB) == 0 && fullA == fullB;
}

// TPLFILENAME template result-file [post target...]. A line whose result
// file is missing or is the template itself, however its path is spelt,
// would write over the template.
void addTemplateJob(RunContext& ctx, std::string_view line) {
  if (ctx.config.templateJobs.size() >= util::kMaxTemplateJobs) {
    ctx.log.logError(kTooManyTemplates);
    return;
  }
  util::TemplateJob job;
  platform::Str255 r1 = util::dropFirstWord(line);
  job.templateFile = util::firstWord(r1);
  platform::Str255 r2 = util::dropFirstWord(r1);
  if (r2.view().find(' ') == std::string_view::npos) {
    job.outputFile = r2;
  } else {
    job.outputFile = util::firstWord(r2);
    job.postTarget = util::dropFirstWord(r2);
  }
  if (job.outputFile.empty() || samePath(ctx.platform.fs, job.outputFile.view(), job.templateFile.view())) {
    ctx.log.logError(std::string(kNoResultFile) + std::string(line));
    return;
  }
  ctx.config.templateJobs.push_back(job);
}

void openLogFile(RunContext& ctx, std::string_view line) {
  ctx.log.setProductName(kProductName);
  ctx.log.openLog(util::dropFirstWord(line));
  ctx.log.logLine(std::string(kSeparatorWidth, '\xC4'));
  ctx.log.logLine(kLoadingConfig);
}

// The five bar characters; a shorter value changes only the positions it gives.
void setUseChars(RunContext& ctx, std::string_view line) {
  platform::Str255 value = util::dropFirstWord(line);
  for (std::size_t i = 0; i < value.size() && i < ctx.config.useChars.size(); ++i) {
    ctx.config.useChars[i] = value[i];
  }
}

// Keys whose value is text for people: in a UTF-8 file they are converted to
// code page 866. Every other value (paths, masks, numbers) stays as spelt.
bool isTextValueLine(std::string_view line) {
  static constexpr std::string_view kTextKeys[] = {
      "FROM", "TO", "SUBJ", "ORIGIN", "TEARLINE", "ENCODEDMESSAGE", "BEGINENCODEDSTRING", "USECHAR"};
  platform::Str255 key = util::upperCase866(util::firstWord(line));
  return std::find(std::begin(kTextKeys), std::end(kTextKeys), key.view()) != std::end(kTextKeys);
}

}  // namespace

std::optional<util::RunEnd> applyConfigLine(RunContext& ctx, const RunSteps& steps, std::string_view line) {
  if (!util::isActiveLine(line)) return std::nullopt;
  util::MainConfig& config = ctx.config;
  if (isKey(line, "ADDRESS")) addAddress(ctx, line);
  util::readIntKey("SCREENLENGTH", config.screenLength, line);
  util::readBoolKey("SKIPDUPECH", config.dupeCheck, line);
  util::readStringKey("TICEXT", config.ticMask, 255, line);
  util::readBoolKey("KILLTIC", config.killTic, line);
  util::readBoolKey("MAKEANNOUNCE", config.makeAnnounce, line);
  if (isKey(line, "TPLFILENAME")) addTemplateJob(ctx, line);
  if (isKey(line, "LOGFILE")) openLogFile(ctx, line);
  if (isKey(line, "USECHAR")) setUseChars(ctx, line);
  if (isKey(line, "TICPATH") && !config.skipScan) {
    if (!config.commandLineRead) {
      if (std::optional<util::RunEnd> end = parseCommandLine(ctx, steps)) return end;
    }
    if (!config.skipScan && steps.scanTics) steps.scanTics(ctx, util::dropFirstWord(line));
  }
  if (steps.readPostingLine) steps.readPostingLine(ctx, line);
  return std::nullopt;
}

std::optional<util::RunEnd> readMainConfig(RunContext& ctx, const RunSteps& steps) {
  std::unique_ptr<platform::File> file;
  std::string name(ctx.config.configFileName.view());
  if (ctx.platform.fs.open(name, {platform::OpenMode::kRead, false}, &file) != 0) return std::nullopt;
  util::TextFileReader reader(*file, name, ctx.log);
  for (std::string raw; reader.next(&raw);) {
    platform::Str255 line = isTextValueLine(raw) ? reader.text(raw) : platform::Str255(raw);
    if (std::optional<util::RunEnd> end = applyConfigLine(ctx, steps, line)) return end;
  }
  platform::requireIo(file->close(), "close " + name);
  return std::nullopt;
}

}  // namespace app
