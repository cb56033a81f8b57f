// A configuration file: the driver's keys and the posting keys, read by the
// real readers line by line as a run reads fennick.cfg (no command line
// options). Its other files (an inbound's tickets, say) sit beside it; a
// TICPATH line scans as it does in a run, inside the sandbox.
#include <vector>

#include "app/config_reader.h"
#include "app/run_context.h"
#include "app/run_steps.h"
#include "fuzz/sandbox.h"
#include "fuzz/targets.h"
#include "platform/fatal_error.h"
#include "post/post_config.h"
#include "tic/dupe_store.h"
#include "tic/tic_scan.h"

namespace fuzz {

void fuzzConfig(std::span<const uint8_t> data) {
  Sandbox box;
  box.put(splitInput(data, "fennick.cfg"));
  app::RunContext ctx(box.platform, {});
  ctx.config.configFileName = "fennick.cfg";
  tic::DupeStore dupes(box.fs, ctx.log, "dupes.fk");
  post::PostConfig postConfig = post::initPostConfig();
  app::RunSteps steps;
  app::registerDriverKeys(ctx, steps);
  post::registerPostingKeys(ctx.keys, postConfig, ctx.log);
  steps.scanTics = [&dupes](app::RunContext& c, std::string_view dir) {
    tic::scanTics(c.platform, c.log, dupes, "stat.fk", dir, c.config.ticMask.view(),
                  {.dupeCheck = c.config.dupeCheck, .killTic = c.config.killTic});
  };
  try {
    app::readMainConfig(ctx);
    ctx.log.closeLog();
  } catch (const platform::FatalError&) {
  }
}

}  // namespace fuzz
