/*
 * Carries one run from the raw arguments to the exit status. Settings build up in the shared
 * context in a fixed order: early arguments, configuration lines, then the command line if no
 * configuration line has applied it yet. The period and the report are worked out from the result.
 * A stage that answers a RunEnd cuts the run short, and endRun turns that answer into the status.
 */
#include "app/driver.h"

#include <optional>
#include <string>

#include "util/address_text.h"
#include "app/command_line.h"
#include "app/config_reader.h"
#include "util/product.h"
#include "util/text_util.h"

namespace app {

namespace {

// A run that finished after a failure it reported answers kExitFailed.
int endRun(RunContext& ctx, const util::RunEnd& end) {
  if (end.closeLog) ctx.log.closeLog();
  // A status other than 0 passes unchanged; a 0 gives way to an earlier reported failure unless
  // the stage insists on it.
  return end.exitStatus == 0 && ctx.failed && !end.statusStands ? util::kExitFailed : end.exitStatus;
}

std::string yesNo(bool on) { return on ? "Yes" : "No"; }

}  // namespace

void showSettings(RunContext& ctx, const RunSteps& steps) {
  const util::MainConfig& c = ctx.config;
  std::string text;
  auto line = [&text](std::string_view key, std::string_view value) {
    text += key;
    text += ' ';
    text += value;
    text += '\n';
  };
  for (const platform::FidoAddr& addr : c.ownAddresses) line("ADDRESS", util::addressText(addr));
  line("SCREENLENGTH", util::numberText(c.screenLength));
  line("SKIPDUPECH", yesNo(c.dupeCheck));
  // Quoted because a mask may hold blanks, as in "my *.tic".
  line("TICEXT", "\"" + c.ticMask.str() + "\"");
  line("KILLTIC", yesNo(c.killTic));
  line("MAKEANNOUNCE", yesNo(c.makeAnnounce));
  for (const util::TemplateJob& job : c.templateJobs) {
    std::string value = job.templateFile.str() + " " + job.outputFile.str();
    if (!job.postTarget.empty()) value += " " + job.postTarget.str();
    line("TPLFILENAME", value);
  }
  // The characters have no terminating zero, so the length is passed along.
  line("USECHAR", std::string_view(c.useChars.data(), c.useChars.size()));
  if (!c.logFile.empty()) line("LOGFILE", c.logFile.view());
  if (steps.postingSettings) text += steps.postingSettings(ctx);
  // The fields only the command line sets, as their options.
  line("-D", util::numberText(c.startDaysBack).str() + "/" + util::numberText(c.endDaysBack).str());
  line("-R", yesNo(c.skipScan));
  line("-I", yesNo(c.showResult));
  line("-C", c.configFileName.view());
  ctx.platform.console.write(text);
}

int runFennick(RunContext& ctx, const RunSteps& steps) {
  EarlyArgs early = readEarlyArgs(ctx.args, ctx.config);
  if (early.stop == EarlyArgs::Stop::kHelp) {
    showHelp(ctx.platform.console, true);
    return 0;
  }
  if (early.stop == EarlyArgs::Stop::kVersion) {
    ctx.platform.console.write(std::string(util::kProductName) + "\n");
    return 0;
  }
  ctx.showSettings = early.showSettings;

  // Comes before the configuration because its lines are handed to readPostingLine as they are
  // read.
  if (steps.initPosting) steps.initPosting(ctx);
  if (std::optional<util::RunEnd> end = readMainConfig(ctx, steps)) return endRun(ctx, *end);
  if (!ctx.config.commandLineRead) {
    if (std::optional<util::RunEnd> end = parseCommandLine(ctx, steps)) return endRun(ctx, *end);
  }
  if (ctx.showSettings) showSettings(ctx, steps);

  // Worked out only now, when both the file and the options have had their say on the day counts.
  ctx.today = util::calDateOf(ctx.platform.clock.now());
  ctx.period = util::makePeriod(ctx.today, ctx.config.startDaysBack, ctx.config.endDaysBack);
  ctx.log.logLine(util::formatDate(ctx.period.start).str() + " -> " + util::formatDate(ctx.period.end).str());

  // Without a report step the default RunEnd decides how the run closes.
  util::RunEnd end;
  if (steps.buildReport) end = steps.buildReport(ctx);
  return endRun(ctx, end);
}

}  // namespace app
