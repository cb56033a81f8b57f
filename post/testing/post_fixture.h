// A posting run over a fresh directory on disk: the machine seam with a
// fixed clock and a console that keeps the log lines (tests only).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "util/log_file.h"
#include "msgbase/stream_providers.h"
#include "platform/testing/test_machine.h"
#include "post/post_config.h"
#include "post/post_run.h"

namespace post::testing {

class PostFixture : public ::testing::Test, public platform::testing::TestMachine {
 protected:
  PostFixture() { resetLibrary(); }
  ~PostFixture() override { resetLibrary(); }

  static void resetLibrary() { msgbase::resetStreamProviders(); }
  static util::ConfigKeys postingKeys(PostConfig& c, util::LogFile& l) {
    util::ConfigKeys k;
    registerPostingKeys(k, c, l);
    return k;
  }

  // The log lines written so far, as the console got them.
  const std::string& logText() const { return console.output(); }
  // Writes a file below the directory, making the directories it needs.
  void put(const std::string& name, std::string_view bytes) {
    for (std::size_t i = name.find('/'); i != std::string::npos; i = name.find('/', i + 1))
      fs.makeDir(dir.file(name.substr(0, i)));
    dir.write(name, bytes);
  }
  // Applies configuration lines as fennick.cfg would.
  void configure(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) keys.apply(line);
  }

  util::LogFile log{platform};
  PostConfig config = initPostConfig();
  util::ConfigKeys keys = postingKeys(config, log);
  PostRun run;
  PostContext ctx{platform, log, config, run};
};

}  // namespace post::testing
