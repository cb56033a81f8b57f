// The fuzz targets: each takes one input (see fuzz_input.h) through a
// public entry point of the program on a fresh Sandbox. An input may end
// the run as the program would (a FatalError is the run's end, not a
// finding); a fault the sanitizers see, an uncaught exception, or a broken
// invariant a target checks aborts the process.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fuzz {

using TargetFn = void (*)(std::span<const uint8_t> data);

struct Target {
  std::string_view name;  // also the folder of its corpus and regressions
  TargetFn run;
};

// Every target of this build.
const std::vector<Target>& allTargets();
// The target of that name, or null.
const Target* findTarget(std::string_view name);

// The targets, one per file.
void fuzzTicket(std::span<const uint8_t> data);
void fuzzConfig(std::span<const uint8_t> data);
void fuzzTemplate(std::span<const uint8_t> data);
void fuzzAreasH(std::span<const uint8_t> data);
void fuzzAreasS(std::span<const uint8_t> data);
void fuzzAreasT(std::span<const uint8_t> data);
// One target per message-base kind, named "base_" + kind.
void appendBaseTargets(std::vector<Target>* targets);

// Stops the process as a finding: what is written to standard error.
[[noreturn]] void fuzzFinding(std::string_view what);

}  // namespace fuzz
