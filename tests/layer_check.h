// The layer rule of the source tree, checked on the files themselves: which
// folders each folder's files may include. The build enforces the same rule
// through each library's include root; this check also names the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tests {

// One #include that breaks the rule: file is relative to the tree's root,
// line counts from 1.
struct IncludeFault {
  std::string file;
  int line = 0;
  std::string include;
  std::string why;
};

// "app/driver.cc:12: post/post_run.h: " + why
std::string faultText(const IncludeFault& fault);

struct LayerReport {
  std::vector<std::string> filesRead;  // relative to the root, sorted
  std::vector<IncludeFault> faults;    // in the order of filesRead, then of lines
};

// Reads every *.h and *.cc below the folders platform, util, msgbase, tic,
// report, post, app, tests and bench of root (a path ending in "/"; a
// missing folder is passed over) and checks each quoted #include:
//   platform: platform            util: util, platform
//   msgbase: msgbase, platform    tic: tic, util, platform
//   report: report, tic, util, platform
//   post: post, msgbase, util, platform
//   app: app, util, platform; app/main.cc every library folder
//   tests, bench: whatever they need.
// Includes are written from the root ("platform/str_n.h"). A folder's
// testing/ helpers are for tests: only *_test.cc files and testing/ helpers
// include them, and only platform/testing and their own folder's testing/.
// Answers 0, or the error number of a directory or file that would not read.
int checkLayers(platform::FileSystem& fs, std::string_view root, LayerReport* report);

}  // namespace tests
