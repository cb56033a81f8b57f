// How a step ends the run early: at once, with exitStatus; the driver runs
// closeLog first when closeLog is set, and exits itself.
#pragma once

namespace util {

struct RunEnd {
  bool closeLog = true;
  int exitStatus = 0;
};

}  // namespace util
