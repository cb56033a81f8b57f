// How a step ends the run early: at once, with exitStatus; the driver runs
// closeLog first when closeLog is set, and exits itself.
#pragma once

namespace util {

// Exit statuses besides 0 (the run did everything it was asked) and 1..133
// (an I/O failure ended the run: the platform's error number).
// kExitFailed: the run finished, but something it was asked to do failed
// and an error line on standard error said so. kExitLocked: another run
// holds the working directory.
inline constexpr int kExitFailed = 200;
inline constexpr int kExitLocked = 201;

struct RunEnd {
  bool closeLog = true;
  int exitStatus = 0;
  // The status stands even after a failure the run reported before (a help
  // request answers 0 whatever the configuration file did).
  bool statusStands = false;
};

}  // namespace util
