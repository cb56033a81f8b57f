/*
 * Turns the main configuration file into settings and actions. registerDriverKeys fills ctx.keys
 * with one entry per keyword, so it has to run before any line is read; readMainConfig then passes
 * each line to applyConfigLine, which finds the entry and calls its handler. A handler answers
 * nullopt to read on, or a RunEnd that travels back up and stops the reading. Line order matters:
 * the first LOGFILE fixes the log's character set, and TICPATH can apply the command line and scan
 * on the spot. ctx.settingsOnly keeps the same path free of opening logs and scanning.
 */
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

using util::KeyResult;

// A warning about one line of the file: on standard error and in the log.
void warnAbout(RunContext& ctx, const LinePlace& place, std::string_view text) {
  ctx.log.logFailure(place.file + ", line " + std::to_string(place.number) + ": " + std::string(text));
}

KeyResult addAddress(RunContext& ctx, const RunSteps&, std::string_view line) {
  // The limit is tested before the line is parsed. An address past it is logged and dropped, and
  // the run goes on without being marked as failed.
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
  // Without a blank the whole remainder is the result file and postTarget stays empty. "out.txt
  // AREA x" instead gives the result file "out.txt" and the post target "AREA x".
  if (afterTemplate.view().find(' ') == std::string_view::npos) {
    job.outputFile = afterTemplate;
  } else {
    job.outputFile = util::firstWord(afterTemplate);
    job.postTarget = util::dropFirstWord(afterTemplate);
  }
  // The empty name is tested first, so samePath is asked only about a real result file. Unlike a
  // line over the limit, a line refused here sets ctx.failed, though reading goes on.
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
  // Noted even in a settings-only reading, because a non-empty logFiles is what closes the door to
  // later LOGCHARSET lines; both kinds of reading then settle on the same character set.
  ctx.logFiles.push_back(ctx.config.logFile.str());
  // From here on the log is really opened and written, which a settings-only reading must not do;
  // it keeps just the name.
  if (ctx.settingsOnly) return std::nullopt;
  ctx.log.openLog(ctx.config.logFile.view());
  // The log asked for is not kept: the error line said so, and the status must too.
  if (!ctx.log.isOpen()) ctx.failed = true;
  ctx.log.logLine(std::string(kSeparatorWidth, '\xC4'));
  ctx.log.logLine(kLoadingConfig);
  return std::nullopt;
}

// LOGCHARSET CP866|UTF-8: the log file's character set, read before the
// first LOGFILE line. A run's whole log is in one set, so a line after it
// changes nothing (its warning says so), nor does a value that names neither.
std::optional<util::LogCharset> logCharsetOf(std::string_view line) {
  // The value is put in capitals before the comparison, so "utf-8" and "Utf8" both select UTF-8.
  // Words after the first are not looked at.
  const std::string value = util::upperCase866(util::firstWord(util::dropFirstWord(line))).str();
  if (value == "CP866") return util::LogCharset::kCp866;
  if (value == "UTF-8" || value == "UTF8") return util::LogCharset::kUtf8;
  return std::nullopt;
}

std::string_view logCharsetName(util::LogCharset charset) {
  return charset == util::LogCharset::kUtf8 ? "UTF-8" : "CP866";
}

KeyResult setLogCharset(RunContext& ctx, const RunSteps&, std::string_view line) {
  // Both conditions must hold: a known name, and no LOGFILE line so far. Otherwise the line is
  // passed over here without a message, and logCharsetWarning supplies the text.
  if (std::optional<util::LogCharset> charset = logCharsetOf(line); charset && ctx.logFiles.empty()) {
    ctx.log.setCharset(*charset);
  }
  return std::nullopt;
}

// Repeats the two tests of setLogCharset to say why a line had no effect, so the two must be
// changed together. A value that names neither set is reported first, even after LOGFILE. The set
// named is the one the log has now.
std::optional<std::string> logCharsetWarning(const RunContext& ctx, std::string_view line) {
  const std::string inForce(logCharsetName(ctx.log.charset()));
  if (!logCharsetOf(line)) {
    return "LOGCHARSET \"" + util::dropFirstWord(line).str() + "\" is neither CP866 nor UTF-8; the log stays " +
           inForce;
  }
  if (!ctx.logFiles.empty()) return "LOGCHARSET after LOGFILE passed over; this run's log stays " + inForce;
  return std::nullopt;
}

// The five bar characters; a shorter value changes only the positions it gives.
KeyResult setUseChars(RunContext& ctx, const RunSteps&, std::string_view line) {
  platform::Str255 value = util::dropFirstWord(line);
  // Bounded by both lengths: a value of two characters replaces positions 0 and 1, and characters
  // beyond the end of useChars are ignored.
  for (std::size_t i = 0; i < value.size() && i < ctx.config.useChars.size(); ++i) {
    ctx.config.useChars[i] = value[i];
  }
  return std::nullopt;
}

// The first TICPATH line applies the command line (which may end the run);
// every line scans its directory unless scanning is off.
KeyResult scanTicPath(RunContext& ctx, const RunSteps& steps, std::string_view line) {
  util::MainConfig& config = ctx.config;
  // With scanning already off the line does nothing at all, not even apply the command line, so
  // commandLineRead can still be false after the whole file is read.
  if (config.skipScan) return std::nullopt;
  // The command line must be applied only once, since -P, -I, -J and -F flip their settings and a
  // second pass would flip them back. Applying it here means those options act on the values left
  // by the lines above the first TICPATH.
  if (!config.commandLineRead) {
    if (KeyResult end = parseCommandLine(ctx, steps)) return end;
  }
  // skipScan is tested again because the command line applied just above may have turned it on
  // with -R.
  if (!config.skipScan && !ctx.settingsOnly && steps.scanTics) steps.scanTics(ctx, util::dropFirstWord(line));
  return std::nullopt;
}

}  // namespace

// The stored functions hold references to ctx, its config and steps, so both objects must stay in
// place for as long as ctx.keys is used.
void registerDriverKeys(RunContext& ctx, const RunSteps& steps) {
  util::MainConfig& c = ctx.config;
  util::ConfigKeys& keys = ctx.keys;
  using util::ConfigKey;
  using util::KeyRepeat;
  using util::ValueForm;
  // Fits a handler of three arguments to the one-argument apply. The references captured are to
  // the caller's ctx and steps, not to locals, so they remain valid after this function returns.
  auto action = [&ctx, &steps](KeyResult (*act)(RunContext&, const RunSteps&, std::string_view)) {
    return [act, &ctx, &steps](std::string_view line) { return act(ctx, steps, line); };
  };
  keys.add(ConfigKey{.name = "ADDRESS",
                     .form = ValueForm::kAddress,
                     .repeat = KeyRepeat::kAddsToList,
                     .apply = action(&addAddress),
                     .show = [&c] {
                       std::vector<std::string> values;
                       for (const platform::FidoAddr& addr : c.ownAddresses)
                         values.push_back(util::addressText(addr).str());
                       return values;
                     }});
  keys.add(util::numberKey("SCREENLENGTH", c.screenLength));
  keys.add(util::yesNoKey("SKIPDUPECH", c.dupeCheck));
  ConfigKey ticExt = util::stringKey("TICEXT", c.ticMask);
  // Replaces the show function made by stringKey, so that the mask appears in quotes and an empty
  // one or one with blanks can be seen.
  ticExt.show = [&c] { return std::vector<std::string>{"\"" + c.ticMask.str() + "\""}; };
  keys.add(std::move(ticExt));
  keys.add(util::yesNoKey("KILLTIC", c.killTic));
  keys.add(util::yesNoKey("MAKEANNOUNCE", c.makeAnnounce));
  keys.add(ConfigKey{.name = "TPLFILENAME",
                     .form = ValueForm::kWords,
                     .repeat = KeyRepeat::kAddsToList,
                     .apply = action(&addTemplateJob),
                     .show = [&c] {
                       std::vector<std::string> values;
                       for (const util::TemplateJob& job : c.templateJobs) {
                         // Rebuilds the value in the order addTemplateJob reads it: template,
                         // result file, then the post target if there is one.
                         std::string value = job.templateFile.str() + " " + job.outputFile.str();
                         if (!job.postTarget.empty()) value += " " + job.postTarget.str();
                         values.push_back(std::move(value));
                       }
                       return values;
                     }});
  keys.add(ConfigKey{
      .name = "USECHAR",
      .form = ValueForm::kRestOfLine,
      .text = true,
      .apply = action(&setUseChars),
      .show = [&c] { return std::vector<std::string>{std::string(c.useChars.data(), c.useChars.size())}; }});
  keys.add(ConfigKey{
      .name = "LOGCHARSET",
      .form = ValueForm::kWords,
      .apply = action(&setLogCharset),
      .show = [&ctx] { return std::vector<std::string>{std::string(logCharsetName(ctx.log.charset()))}; },
      .check = [&ctx](std::string_view line) { return logCharsetWarning(ctx, line); }});
  keys.add(ConfigKey{.name = "LOGFILE",
                     .form = ValueForm::kRestOfLine,
                     .repeat = KeyRepeat::kActsAtOnce,
                     .apply = action(&openLogFile),
                     .show = [&c] {
                       return c.logFile.empty() ? std::vector<std::string>()
                                                : std::vector<std::string>{c.logFile.str()};
                     }});
  // No show function here: the directory is handed to the scan step and not kept in the settings.
  keys.add(ConfigKey{.name = "TICPATH",
                     .form = ValueForm::kRestOfLine,
                     .repeat = KeyRepeat::kActsAtOnce,
                     .apply = action(&scanTicPath)});
  ConfigKey htmlFile = util::stringKey("HTMLFILE", c.htmlFile);
  // An unset file answers an empty list instead of one empty string, as LOGFILE does.
  htmlFile.show = [&c] {
    return c.htmlFile.empty() ? std::vector<std::string>() : std::vector<std::string>{c.htmlFile.str()};
  };
  keys.add(std::move(htmlFile));
}

std::optional<util::RunEnd> applyConfigLine(RunContext& ctx, std::string_view line, const LinePlace& place) {
  if (!util::isActiveLine(line)) return std::nullopt;
  const util::ConfigKey* key = ctx.keys.find(line);
  if (key == nullptr) {
    // An unknown keyword yields at most a warning; it neither ends the run nor sets ctx.failed.
    if (std::optional<std::string> warning = ctx.keys.unknownKeyWarning(line)) warnAbout(ctx, place, *warning);
    return std::nullopt;
  }
  // The handler runs before its value is checked, so a warning describes the state after the line
  // took effect. It is also written when the handler ends the run, since end is returned only
  // afterwards.
  KeyResult end = key->apply(line);
  if (std::optional<std::string> warning = ctx.keys.valueWarning(*key, line)) warnAbout(ctx, place, *warning);
  return end;
}

std::optional<util::RunEnd> readMainConfig(RunContext& ctx) {
  std::unique_ptr<platform::File> file;
  // A copy, because a -C applied during the reading assigns configFileName, while the messages
  // must go on naming the file being read.
  std::string name(ctx.config.configFileName.view());
  if (int err = util::openTextFile(ctx.platform.fs, name, &file); err != 0) {
    ctx.log.logError(std::string(util::kOpenErrorHeader) + name + " (" + platform::systemErrorText(err) + ")");
    // A file that does not open marks the run as failed but answers nullopt, so the caller goes on
    // with the settings it already has.
    ctx.failed = true;
    return std::nullopt;
  }
  // The reader works on *file and is declared after it, so it is destroyed first on every way out.
  util::TextFileReader reader(*file, name, ctx.log);
  LinePlace place{.file = name, .number = 0};
  for (std::string raw; reader.next(&raw);) {
    // Counted before the line is looked at, so the first line is 1, and comments and blank lines
    // count too.
    ++place.number;
    // The raw line decides whether it is a text line; only such lines go through the reader's
    // conversion, the others are taken byte for byte.
    platform::Str255 line = ctx.keys.isTextLine(raw) ? reader.text(raw) : platform::Str255(raw);
    // Ending early skips the checked close below; the file is then released by its unique_ptr.
    if (std::optional<util::RunEnd> end = applyConfigLine(ctx, line, place)) return end;
  }
  platform::requireIo(file->close(), "close " + name);
  return std::nullopt;
}

std::optional<util::RunEnd> readSettingsOnly(RunContext& ctx, const RunSteps& steps) {
  // Set before the first line is read, because openLogFile, scanTicPath and the -K and -L options
  // all consult it. It is not reset here, so ctx stays in this mode.
  ctx.settingsOnly = true;
  if (std::optional<util::RunEnd> end = readMainConfig(ctx)) return end;
  // The command line is still waiting when the file had no TICPATH line, did not open, or was read
  // with scanning off. The test keeps the options from being applied twice.
  if (!ctx.config.commandLineRead) return parseCommandLine(ctx, steps);
  return std::nullopt;
}

}  // namespace app
