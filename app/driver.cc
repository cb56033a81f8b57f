#include "app/driver.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "util/address_text.h"
#include "app/check_run.h"
#include "app/command_line.h"
#include "app/config_reader.h"
#include "app/kept_files.h"
#include "app/sample_config.h"
#include "util/product.h"
#include "util/text_util.h"
#include "platform/fatal_error.h"
#include "platform/file_system.h"
#include "platform/run_lock.h"

namespace app {

namespace {

// A run that finished after a failure it reported answers kExitFailed.
int endRun(RunContext& ctx, const util::RunEnd& end) {
  if (end.closeLog) ctx.log.closeLog();
  // A status other than 0 passes unchanged; a 0 gives way to an earlier reported failure unless
  // the stage insists on it.
  return end.exitStatus == 0 && ctx.failed && !end.statusStands ? util::kExitFailed : end.exitStatus;
}

// "Рабочий каталог занят другим запуском (" + lock + "): ждали 60 секунд, выходим.."
constexpr const char* kLockedHead =
    "\x90\xA0\xA1\xAE\xE7\xA8\xA9 \xAA\xA0\xE2\xA0\xAB\xAE\xA3 \xA7\xA0\xAD\xEF\xE2 \xA4\xE0\xE3\xA3\xA8\xAC "
    "\xA7\xA0\xAF\xE3\xE1\xAA\xAE\xAC (";
constexpr const char* kLockedTail =
    "): \xA6\xA4\xA0\xAB\xA8 60 \xE1\xA5\xAA\xE3\xAD\xA4, \xA2\xEB\xE5\xAE\xA4\xA8\xAC..";
// "Рабочий каталог занят другим запуском (" + lock + "): ждём, пока он закончит (до 60 секунд).."
constexpr const char* kWaitingTail =
    "): \xA6\xA4\xF1\xAC, \xAF\xAE\xAA\xA0 \xAE\xAD \xA7\xA0\xAA\xAE\xAD\xE7\xA8\xE2 (\xA4\xAE 60 "
    "\xE1\xA5\xAA\xE3\xAD\xA4)..";
// A wait for the lock longer than this is told on standard error.
constexpr int kLockNoticeMs = 1000;
static_assert(kRunLockWaitMs == 60000, "the message says 60 seconds");
// "Пример настроек записан: " + file
constexpr const char* kSampleWritten =
    "\x8F\xE0\xA8\xAC\xA5\xE0 \xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA \xA7\xA0\xAF\xA8\xE1\xA0\xAD: ";
// file + " уже есть: пример настроек не записан.."
constexpr const char* kSampleNotWritten =
    " \xE3\xA6\xA5 \xA5\xE1\xE2\xEC: \xAF\xE0\xA8\xAC\xA5\xE0 \xAD\xA0\xE1\xE2\xE0\xAE\xA5\xAA "
    "\xAD\xA5 \xA7\xA0\xAF\xA8\xE1\xA0\xAD..\n";

// option + " в этой сборке нет: запуск отменён, ничего не сделано"
constexpr const char* kNotBuiltTail =
    " \xA2 \xED\xE2\xAE\xA9 \xE1\xA1\xAE\xE0\xAA\xA5 \xAD\xA5\xE2: \xA7\xA0\xAF\xE3\xE1\xAA "
    "\xAE\xE2\xAC\xA5\xAD\xF1\xAD, \xAD\xA8\xE7\xA5\xA3\xAE \xAD\xA5 \xE1\xA4\xA5\xAB\xA0\xAD\xAE";

// The first long option given whose run this build does not have, or none.
const char* unbuiltOption(const EarlyArgs& early, const RunSteps& steps) {
  if (early.tables && !steps.showTables) return "--tables";
  if (early.html && !steps.showTables) return "--html";
  return nullptr;
}

std::string yesNo(bool on) { return on ? "Yes" : "No"; }

// A run whose standard output could not be written has lost console lines
// that nobody chose to drop: one line on standard error says so, and a run
// that did everything else answers kExitFailed. A closed pipe (EPIPE) is
// the reader's choice (`fennick | head`): the status stands.
int checkedOutput(RunContext& ctx, int status) {
  const int err = ctx.platform.console.outputError();
  if (err == 0 || err == EPIPE) return status;
  ctx.platform.console.writeError("Standard output could not be written (" + platform::systemErrorText(err) +
                                  "): the run went on without it, its lines are in the log only\n");
  return status == 0 ? util::kExitFailed : status;
}

// The run's date and the period of the -D bounds in force.
void setPeriod(RunContext& ctx) {
  ctx.today = util::calDateOf(ctx.platform.clock.now());
  ctx.period = util::makePeriod(ctx.today, ctx.config.startDaysBack, ctx.config.endDaysBack);
}

std::vector<std::string> keptFiles(RunContext& ctx, const RunSteps& steps) {
  std::vector<std::string> kept = steps.keptFiles ? steps.keptFiles(ctx) : std::vector<std::string>();
  kept.push_back(steps.lockFile);
  return kept;
}

// The posting defaults and every part's configuration keys.
void prepareKeys(RunContext& ctx, const RunSteps& steps) {
  if (steps.initPosting) steps.initPosting(ctx);
  registerDriverKeys(ctx, steps);
  if (steps.registerKeys) steps.registerKeys(ctx, ctx.keys);
}

// What --tables and --html ask for.
TablesRequest tablesRequest(const EarlyArgs& early) {
  TablesRequest request;
  if (early.tables)
    request.form = *early.tables == "json" ? TablesRequest::Form::kJson : TablesRequest::Form::kText;
  if (early.html) request.htmlFile = *early.html;
  return request;
}

// --tables and --html: the settings of the configuration and the command
// line, acted on by nothing; then the figures of the period alone. No run
// lock (nothing is written but the page, under a name of its own first),
// no log line on standard output, no scan, no report job, no post.
int showFigures(RunContext& ctx, const RunSteps& steps, const TablesRequest& request) {
  ctx.log.keepOffStandardOutput();
  prepareKeys(ctx, steps);
  if (std::optional<util::RunEnd> end = readSettingsOnly(ctx, steps)) return end->exitStatus;
  setPeriod(ctx);
  ctx.config.templateJobs.clear();
  ctx.config.htmlFile = request.htmlFile;
  dropJobsOverKeptFiles(ctx, keptFiles(ctx, steps));
  TablesRequest asked = request;
  asked.htmlFile = ctx.config.htmlFile.str();
  if (asked.form != TablesRequest::Form::kNone || !asked.htmlFile.empty()) steps.showTables(ctx, asked);
  return ctx.failed ? util::kExitFailed : 0;
}

}  // namespace

void showSettings(RunContext& ctx) {
  const util::MainConfig& c = ctx.config;
  std::string text = ctx.keys.settingsText();
  auto line = [&text](std::string_view key, std::string_view value) {
    text += key;
    text += ' ';
    text += value;
    text += '\n';
  };
  // The fields only the command line sets, as their options.
  line("-D", util::numberText(c.startDaysBack).str() + "/" + util::numberText(c.endDaysBack).str());
  line("-R", yesNo(c.skipScan));
  line("-I", yesNo(c.showResult));
  line("-C", c.configFileName.view());
  ctx.platform.console.write(text);
}

namespace {

// --init: the sample configuration into the configuration file's name (the
// last -C, else fennick.cfg), never over a file that is there; a failed
// write leaves no file behind and ends the run as an I/O failure.
int writeSampleConfig(RunContext& ctx) {
  const std::string name(ctx.config.configFileName.view());
  std::unique_ptr<platform::File> file;
  const int err = ctx.platform.fs.open(name, {.mode = platform::OpenMode::kCreateNew}, &file);
  if (err == EEXIST) {
    ctx.platform.console.writeError(name + kSampleNotWritten);
    return util::kExitFailed;
  }
  platform::requireIo(err, "create " + name);
  const std::string_view text = sampleConfig();
  std::size_t put = 0;
  const int writeErr = file->write(text.data(), text.size(), &put);
  const int closeErr = file->close();
  if (writeErr != 0 || closeErr != 0) {
    // A half-written sample would be taken for one the sysop wrote.
    ctx.platform.fs.remove(name);
    platform::requireIo(writeErr != 0 ? writeErr : closeErr, "write " + name);
  }
  ctx.platform.console.write(std::string(kSampleWritten) + name + "\n");
  return 0;
}

int runSteps(RunContext& ctx, const RunSteps& steps) {
  EarlyArgs early = readEarlyArgs(ctx.args, ctx.config);
  // A mistyped option must not run as a normal run: nothing is read or
  // changed, not even the lock file.
  if (!early.refusal.empty()) {
    ctx.platform.console.writeError(early.refusal + "\n");
    return util::kExitFailed;
  }
  if (early.stop == EarlyArgs::Stop::kHelp) {
    showHelp(ctx.platform.console, true);
    return 0;
  }
  if (early.stop == EarlyArgs::Stop::kVersion) {
    ctx.platform.console.write(std::string(util::kProductName) + "\n" + std::string(util::buildLine()) + "\n");
    return 0;
  }
  if (early.init) return writeSampleConfig(ctx);
  if (const char* option = unbuiltOption(early, steps)) {
    ctx.platform.console.writeError(std::string(option) + kNotBuiltTail + "\n");
    return util::kExitFailed;
  }
  if (early.tables || early.html) return showFigures(ctx, steps, tablesRequest(early));
  ctx.showSettings = early.showSettings;
  ctx.check = early.check;
  if (ctx.check) announceCheck(ctx);
  if (ctx.check && !steps.lockFile.empty()) {
    reportRunLock(ctx, steps.lockFile);
  } else if (!steps.lockFile.empty()) {
    // No log is open yet: the stamped lines reach standard error alone.
    int err =
        platform::waitForLock(ctx.platform.fs, ctx.platform.clock, steps.lockFile, kLockNoticeMs, &ctx.runLock);
    if (err == EWOULDBLOCK) {
      ctx.log.logWarning(std::string(kLockedHead) + steps.lockFile + kWaitingTail);
      err = platform::waitForLock(ctx.platform.fs, ctx.platform.clock, steps.lockFile,
                                  kRunLockWaitMs - kLockNoticeMs, &ctx.runLock);
    }
    if (err == EWOULDBLOCK) {
      ctx.log.logFailure(std::string(kLockedHead) + steps.lockFile + kLockedTail);
      return util::kExitLocked;
    }
    platform::requireIo(err, "lock " + steps.lockFile);
  }

  prepareKeys(ctx, steps);
  if (std::optional<util::RunEnd> end = readMainConfig(ctx)) return endRun(ctx, *end);
  if (!ctx.config.commandLineRead) {
    if (std::optional<util::RunEnd> end = parseCommandLine(ctx, steps)) return endRun(ctx, *end);
  }
  if (ctx.showSettings) showSettings(ctx);

  setPeriod(ctx);
  ctx.log.logLine(util::formatDate(ctx.period.start).str() + " -> " + util::formatDate(ctx.period.end).str());

  dropJobsOverKeptFiles(ctx, keptFiles(ctx, steps));
  util::RunEnd end;
  if (steps.buildReport) end = steps.buildReport(ctx);
  return endRun(ctx, end);
}

}  // namespace

int runFennick(RunContext& ctx, const RunSteps& steps) { return checkedOutput(ctx, runSteps(ctx, steps)); }

}  // namespace app
