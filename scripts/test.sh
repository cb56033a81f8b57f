#!/usr/bin/env bash
# Builds and runs every test twice, through the presets of CMakePresets.json:
# an optimised build (release) and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer (asan). Both treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# The presets switch the tests on whatever an earlier configuration cached,
# and a build without tests fails instead of passing.
for preset in release asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
