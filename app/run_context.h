// The process-wide records of one run, owned by main() and handed down by
// reference: the machine, the log, the settings and the report period.
#pragma once

#include <string>
#include <vector>

#include "app/log_file.h"
#include "app/main_config.h"
#include "platform/platform.h"
#include "post/post_config.h"
#include "post/post_run.h"
#include "tic/calendar.h"

namespace app {

struct RunContext {
  RunContext(platform::Platform& p, std::vector<std::string> arguments)
      : platform(p), log(p), args(std::move(arguments)) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  platform::Platform& platform;
  LogFile log;
  MainConfig config;
  tic::CalDate today;             // the run's date, read once before the period line
  tic::Period period;             // set after the command line, before the report
  std::vector<std::string> args;  // the program's arguments, without its name
  bool showSettings = false;      // --show-settings: print the settings in force before the report
  post::PostConfig postConfig;    // the posting keys of the configuration
  post::PostRun postRun;          // the state of the post in progress
};

}  // namespace app
