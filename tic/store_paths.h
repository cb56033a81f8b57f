// Where the stores live: the current directory in a run of the program, a
// scratch directory in tests.
#pragma once

#include <string>
#include <string_view>

#include "util/run_end.h"

namespace tic {

// The names of the stores: the one place they are written.
inline constexpr std::string_view kStatStoreName = "stat.fk";
inline constexpr std::string_view kStatWorkName = "temp";  // the purge's working file
inline constexpr std::string_view kDupeStoreName = "dupes.fk";

struct StorePaths {
  std::string stat{kStatStoreName};
  std::string temp{kStatWorkName};
  std::string dupes{kDupeStoreName};

  // The same three names inside dir ("" or a path ending in "/").
  static StorePaths in(std::string_view dir) {
    std::string d(dir);
    return StorePaths{d + std::string(kStatStoreName), d + std::string(kStatWorkName),
                      d + std::string(kDupeStoreName)};
  }
};

}  // namespace tic
