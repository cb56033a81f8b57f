// Where the stores live: the current directory in a run of the program, a
// scratch directory in tests.
#pragma once

#include <string>
#include <string_view>

#include "util/run_end.h"

namespace tic {

struct StorePaths {
  std::string stat = "stat.fk";
  std::string temp = "temp";  // the purge's working file
  std::string dupes = "dupes.fk";

  // The same three names inside dir ("" or a path ending in "/").
  static StorePaths in(std::string_view dir) {
    std::string d(dir);
    return StorePaths{d + "stat.fk", d + "temp", d + "dupes.fk"};
  }
};


}  // namespace tic
