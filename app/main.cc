// The program's entry: the machine's platform, the steps of this build, one
// run. The only place that catches a FatalError.
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/run_context.h"
#include "app/run_steps.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "platform/posix_file_system.h"

namespace {

// The steps of the other parts of the program, each at its call point.
app::RunSteps makeSteps() {
  app::RunSteps steps;
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  platform::PosixConsole console(1, platform::localeIsUtf8());
  platform::Platform machine{fs, clock, console};
  app::RunContext ctx(machine, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  app::RunSteps steps = makeSteps();
  try {
    return app::runFennick(ctx, steps);
  } catch (const platform::FatalError& e) {
    ctx.log.closeAfterFailure("Fatal error " + std::to_string(e.code) + ": " + e.detail);
    return platform::exitStatusFor(e.code);
  }
}
