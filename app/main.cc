// The program: the steps of this build wired into the driver (runProgram,
// the only place that catches a FatalError), and its entry on the machine's
// platform. Built with FENNICK_PROGRAM_ONLY it holds runProgram alone, for
// tests that run the program in-process.
#include <cerrno>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/check_run.h"
#include "app/command_line.h"
#include "app/config_reader.h"
#include "app/driver.h"
#include "app/program.h"
#include "app/run_context.h"
#include "app/run_steps.h"
#include "util/text_util.h"
#include "util/worker_threads.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "msgbase/msg_util.h"
#include "msgbase/msgid_state.h"
#include "platform/posix_file_system.h"
#include "post/msgid_notices.h"
#include "platform/shadow_file_system.h"
#include "post/post_check.h"
#include "post/post_config.h"
#include "post/post_run.h"
#include "report/html_page.h"
#include "report/period_stats.h"
#include "report/period_tables.h"
#include "report/result_files.h"
#include "tic/dupe_store.h"
#include "tic/stat_store.h"
#include "tic/store_paths.h"
#include "tic/tic_record.h"
#include "tic/tic_scan.h"
#include "util/address_text.h"

namespace {

// The state of the steps that outlives one call: the stores' names, the
// dupe store and the posting settings with the post in progress.
struct StepState {
  tic::StorePaths paths;
  tic::DupeStore& dupes;
  unsigned threads;  // for the parallel reads of the stores and tickets
  post::PostConfig postConfig{};
  post::PostRun postRun{};
  bool msgidStateChosen = false;  // the library has the machine's record of MSGID serials, or none
  post::MsgidNotices msgidNotices{};
  // A check: the posts the report asked for (target, result file), made
  // after the report, job by job.
  std::vector<std::pair<std::string, std::string>> checkPosts{};
};

// A TICPATH line's scan; a directory that cannot be listed fails the run.
tic::ScanCounts scanStep(app::RunContext& ctx, StepState& state, std::string_view dir) {
  const tic::ScanCounts counts = tic::scanTics(
      ctx.platform, ctx.log, state.dupes, state.paths.stat, dir, ctx.config.ticMask.view(),
      {.dupeCheck = ctx.config.dupeCheck, .killTic = ctx.config.killTic, .threads = state.threads});
  if (counts.listError != 0) ctx.failed = true;
  return counts;
}

// What a post works with; the node's first address stands in for an origin
// nobody gave.
post::PostContext postingContext(app::RunContext& ctx, StepState& state) {
  const std::vector<platform::FidoAddr>& own = ctx.config.ownAddresses;
  state.postConfig.nodeAddress = own.empty() ? platform::kZeroAddress : own.front();
  return post::PostContext{ctx.platform, ctx.log, state.postConfig, state.postRun};
}

// The keys of fennick.cfg that the other parts keep.
void registerStepKeys(app::RunContext& ctx, util::ConfigKeys& keys, StepState& state) {
  post::registerPostingKeys(keys, state.postConfig, ctx.log);
}

// The node's main address for the page's heading; empty when none is set.
std::string nodeText(const util::MainConfig& config) {
  return config.ownAddresses.empty() ? std::string() : util::addressText(config.ownAddresses.front()).str();
}

// Writes the page of the tables to path; a page that cannot be made fails the run.
void writePage(app::RunContext& ctx, std::string_view path, const report::PeriodTables& tables) {
  if (!report::writeHtmlPage(ctx.platform, ctx.log, path, report::htmlPage(tables, nodeText(ctx.config))))
    ctx.failed = true;
}

// The steps of the other parts of the program, each at its call point. The
// stores live in the current directory. steps and state outlive the run.
void wireSteps(app::RunSteps& steps, StepState& state) {
  const tic::StorePaths& paths = state.paths;
  steps.initPosting = [&state](app::RunContext&) { state.postConfig = post::initPostConfig(); };
  steps.registerKeys = [&state](app::RunContext& ctx, util::ConfigKeys& keys) {
    registerStepKeys(ctx, keys, state);
  };
  steps.scanTics = [&state](app::RunContext& ctx, std::string_view dir) { scanStep(ctx, state, dir); };
  steps.purgeDupes = [&paths](app::RunContext& ctx) {
    return tic::purgeDupes(ctx.platform.fs, ctx.log, paths.dupes);
  };
  steps.purgeStats = [&paths](app::RunContext& ctx, std::string_view argument) {
    return tic::purgeStats(ctx.platform, ctx.log, argument, paths);
  };
  steps.buildReport = [&paths, &steps, &state](app::RunContext& ctx) {
    report::PeriodStats stats;
    if (!report::readPeriodStats(ctx.platform, ctx.log, ctx.config, ctx.period, ctx.today, &stats, paths.stat,
                                 state.threads)) {
      return util::RunEnd{.closeLog = false, .exitStatus = 0};
    }
    // The page's tables are taken before the templates reorder the entries.
    std::optional<report::PeriodTables> pageTables;
    if (!ctx.config.htmlFile.empty()) pageTables = report::makePeriodTables(stats, ctx.period, ctx.today);
    report::ReportFormat format = report::makeReportFormat(ctx.config);
    report::ReportRun run{ctx.platform, ctx.log, ctx.config, ctx.period, stats, format};
    report::PostStep post;
    if (steps.postResult) {
      post = [&ctx, &steps](std::string_view target, std::string_view file) {
        steps.postResult(ctx, target, file);
      };
    }
    if (!report::generateReports(run, post)) ctx.failed = true;
    if (pageTables) writePage(ctx, ctx.config.htmlFile.view(), *pageTables);
    return util::RunEnd{};
  };
  steps.showTables = [&paths, &state](app::RunContext& ctx, const app::TablesRequest& request) {
    // No store gives empty tables; a store that is there and does not open
    // is no empty period: the I/O rule ends the run.
    report::PeriodStats stats;
    int openError = 0;
    if (!report::readPeriodStats(ctx.platform, ctx.log, ctx.config, ctx.period, ctx.today, &stats, paths.stat,
                                 state.threads, report::kRecordsPerThread, &openError) &&
        openError != ENOENT)
      platform::requireIo(openError, "open " + paths.stat);
    const report::PeriodTables tables = report::makePeriodTables(stats, ctx.period, ctx.today);
    using Form = app::TablesRequest::Form;
    if (request.form == Form::kText) ctx.platform.console.write(report::tablesText(tables));
    if (request.form == Form::kJson) ctx.platform.console.write(report::tablesJson(tables));
    // The tables are the run's product: standard output that took them only
    // in part ends the run by the I/O rule.
    platform::requireIo(ctx.platform.console.outputError(), "write standard output");
    if (!request.htmlFile.empty()) writePage(ctx, request.htmlFile, tables);
  };
  steps.postResult = [&state](app::RunContext& ctx, std::string_view target, std::string_view resultFile) {
    if (!state.msgidStateChosen) {
      state.msgidStateChosen = true;
      // A check reads the machine's record and never writes it.
      const std::string path = state.postConfig.msgidState.str();
      const auto access =
          ctx.check ? msgbase::MsgidState::Access::kReadOnly : msgbase::MsgidState::Access::kRecord;
      if (!path.empty())
        state.postRun.msgidSerials.useRecord(
            std::make_unique<msgbase::MsgidState>(ctx.platform.fs, ctx.platform.clock, path, access));
    }
    post::PostContext posting = postingContext(ctx, state);
    if (!post::postResultFile(posting, target, resultFile)) ctx.failed = true;
    post::tellMsgidState(ctx.log, state.postRun.msgidSerials.record(), state.msgidNotices);
  };
  steps.keptFiles = [&state](app::RunContext&) {
    return std::vector<std::string>{state.paths.stat, state.paths.temp, state.paths.dupes,
                                    state.postConfig.echoTossLogPath.str(), state.postConfig.msgidState.str()};
  };
}

// A check (the run over a shadow of machine, the file system under it):
// each scan says its counts; the report's posts wait until every result
// file is made, then each job says its template, result file and echo,
// and a job that posts posts over the shadow.
void wireCheckSteps(app::RunSteps& steps, StepState& state, platform::FileSystem& machine) {
  steps.scanTics = [&state](app::RunContext& ctx, std::string_view dir) {
    const tic::ScanCounts c = scanStep(ctx, state, dir);
    app::reportScan(ctx, std::string(dir) + ctx.config.ticMask.str(),
                    {.found = c.found,
                     .recorded = c.recorded,
                     .noArea = c.noArea,
                     .dupes = c.dupes,
                     .unopened = c.unopened,
                     .deleted = c.deleted});
  };
  // The run's own posting step, made job by job after the report.
  auto postStep = steps.postResult;
  steps.postResult = [&state](app::RunContext&, std::string_view target, std::string_view resultFile) {
    state.checkPosts.emplace_back(target, resultFile);
  };
  steps.buildReport = [report = steps.buildReport, postStep, &state, &machine](app::RunContext& ctx) {
    util::RunEnd end = report(ctx);
    // An empty store ends the run before the jobs; they are looked at all the same.
    const bool reported = end.closeLog;
    if (!reported) app::reportNoJobs(ctx);
    std::size_t next = 0;
    post::PostContext posting = postingContext(ctx, state);
    for (std::size_t i = 0; i < ctx.config.templateJobs.size(); ++i) {
      const util::TemplateJob& job = ctx.config.templateJobs[i];
      app::reportJob(ctx, machine, job, i + 1);
      if (job.postTarget.empty()) {
        app::reportNoPost(ctx, "the job names no echo");
        continue;
      }
      const bool posts = next < state.checkPosts.size() &&
                         state.checkPosts[next].first == job.postTarget.str() &&
                         state.checkPosts[next].second == job.outputFile.str();
      const post::EchoCheck echo = post::checkEcho(posting, job.postTarget.view(), !posts);
      if (!posts) {
        app::reportNoPost(ctx, !reported                 ? "the run ends before its report"
                               : ctx.config.makeAnnounce ? "the result file was not made"
                                                         : "posting is off (MAKEANNOUNCE, -P)");
        continue;
      }
      ++next;
      postStep(ctx, job.postTarget.view(), job.outputFile.view());
      post::reportPostedMessages(posting, echo);
    }
    return end;
  };
}

}  // namespace

int app::runProgram(platform::Platform& machine, std::vector<std::string> args) {
  util::MainConfig early;
  const bool check = app::readEarlyArgs(args, early).check;
  // A check runs over a shadow of the machine's files: nothing it does
  // reaches the disk.
  platform::ShadowFileSystem shadow(machine.fs, machine.clock);
  platform::Platform checked{shadow, machine.clock, machine.console};
  platform::Platform& used = check ? checked : machine;
  app::RunContext ctx(used, std::move(args));
  const tic::StorePaths paths;
  // A file system that cannot serve several threads gets one.
  const unsigned threads = used.fs.servesThreads() ? util::workerThreads() : 1;
  tic::DupeStore dupes(used.fs, ctx.log, paths.dupes, threads);
  StepState state{.paths = paths, .dupes = dupes, .threads = threads};
  app::RunSteps steps;
  steps.lockFile = std::string(app::kRunLockName);
  wireSteps(steps, state);
  if (check) {
    wireCheckSteps(steps, state, machine.fs);
    // A store the user may not write would end a real run at once; the
    // check notes it and reads on.
    for (const std::string& store : {paths.stat, paths.temp, paths.dupes}) shadow.holdEvenIfRefused(store);
  }
  int status = 0;
  try {
    status = app::runFennick(ctx, steps);
  } catch (const platform::FatalError& e) {
    ctx.log.closeAfterFailure("Fatal error " + std::to_string(e.code) + ": " + e.detail);
    status = platform::exitStatusFor(e.code);
  }
  if (check) {
    status = app::finishCheck(ctx, shadow, status,
                              {{paths.stat, static_cast<int64_t>(tic::kTicRecordSize), "records"},
                               {paths.dupes, static_cast<int64_t>(tic::kDupeRecordSize), "names"}});
  }
  // Under the run lock still: the next run's MSGIDs come after this one's
  // (a check's serials went into no base).
  if (!check) state.postRun.msgidSerials.waitPastLast(machine.clock);
  return status;
}

std::vector<std::string> app::configKeyNames(platform::Platform& machine) {
  app::RunContext ctx(machine, {});
  tic::DupeStore dupes(machine.fs, ctx.log, tic::StorePaths().dupes, 1);
  StepState state{.paths = {}, .dupes = dupes, .threads = 1};
  app::RunSteps steps;
  wireSteps(steps, state);
  app::registerDriverKeys(ctx, steps);
  steps.registerKeys(ctx, ctx.keys);
  std::vector<std::string> names;
  for (const util::ConfigKey& key : ctx.keys.rows()) names.emplace_back(key.name);
  return names;
}

#ifndef FENNICK_PROGRAM_ONLY
namespace {

// The console's character set (FENNICK_CHARSET, else the locale's); one
// iconv does not know is named on standard error, and UTF-8 serves.
platform::ConsoleCharset consoleCharset() {
  const std::string name = platform::consoleCharsetName();
  platform::ConsoleCharset charset;
  if (!platform::ConsoleCharset::forName(name, &charset)) {
    platform::PosixConsole(2, charset)
        .writeError("fennick: unknown character set " + name + ", UTF-8 is used\n");
  }
  return charset;
}

}  // namespace

int main(int argc, char** argv) {
  // A console that nobody reads any more (a closed pipe) must not end the
  // run between two writes of the stores: its writes fail and are passed over.
  std::signal(SIGPIPE, SIG_IGN);
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  platform::PosixConsole console(1, consoleCharset());
  platform::Platform machine{fs, clock, console};
  return app::runProgram(machine, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
