// The process-wide records of one run, owned by main() and handed down by
// reference: the machine, the log, the settings and the report period.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/config_keys.h"
#include "util/log_file.h"
#include "util/main_config.h"
#include "platform/platform.h"
#include "util/calendar.h"

namespace app {

struct RunContext {
  RunContext(platform::Platform& p, std::vector<std::string> arguments)
      : platform(p), log(p), args(std::move(arguments)) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  platform::Platform& platform;
  util::LogFile log;
  util::MainConfig config;
  // The keys of the configuration file: the driver's and those the steps
  // register; their rows refer to config and to the steps' settings.
  util::ConfigKeys keys;
  util::CalDate today;                // the run's date, read once before the period line
  util::Period period;                // set after the command line, before the report
  std::vector<std::string> args;      // the program's arguments, without its name
  std::vector<std::string> logFiles;  // every log a LOGFILE line named, in order
  // Held from before the configuration is read until the context goes,
  // after the last line of the run (a fatal one included).
  std::unique_ptr<platform::FileLock> runLock;
  bool showSettings = false;  // --show-settings: print the settings in force before the report
  // --check: the run is made over a file system that keeps its changes in
  // memory; the run lock is only asked about.
  bool check = false;
  // The configuration is read for its settings alone (readSettingsOnly):
  // LOGFILE names the log without opening it, TICPATH scans nothing.
  bool settingsOnly = false;
  // Something the run was asked to do failed and an error line said so: the
  // run goes on and ends with util::kExitFailed.
  bool failed = false;
};

}  // namespace app
