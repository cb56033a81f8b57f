// Small helpers the benchmarks share: a console that drops its text, wall
// time, and the process's peak resident memory.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <string_view>

#include "platform/console.h"

namespace bench {

class NullConsole final : public platform::Console {
 public:
  void write(std::string_view) override {}
  void setTitle(std::string_view) override {}
};

inline double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline long maxRssKb() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace bench
