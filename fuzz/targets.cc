/*
 * Keeps the table of fuzz targets, finds one by its exact name, and ends the process when a target
 * reports a finding.
 */
#include "fuzz/targets.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

const std::vector<Target>& allTargets() {
  // Built on the first call and never changed afterwards, so the pointers findTarget gives stay
  // valid.
  static const std::vector<Target> targets = [] {
    std::vector<Target> t{
        {"ticket", fuzzTicket},  {"config", fuzzConfig},  {"template", fuzzTemplate},
        {"areas_h", fuzzAreasH}, {"areas_s", fuzzAreasS}, {"areas_t", fuzzAreasT},
    };
    appendBaseTargets(&t);
    return t;
  }();
  return targets;
}

const Target* findTarget(std::string_view name) {
  for (const Target& t : allTargets()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

void fuzzFinding(std::string_view what) {
  std::fprintf(stderr, "fuzz finding: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace fuzz
