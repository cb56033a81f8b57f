#!/usr/bin/env bash
# The standing crash, fault and concurrency tests, run longer than CI runs
# them: every row of the crash test (SIGKILL at random moments during a
# scan with KILLTIC, a -L purge, a post into each base kind) and of the
# concurrency test for the given number of rounds, the whole-run fault
# test, and the minute-long wait of a run that never gets the lock.
#
#   scripts/stress.sh [rounds] [preset]
#
# rounds: rounds of each row (default 200); preset: release (default) or
# asan. FENNICK_STRESS_SEED=<n> repeats the kill moments of an earlier run
# (a failing run prints its seed).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-200}
preset=${2:-release}
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
# The rows run side by side: each works in a directory of its own.
FENNICK_STRESS_ROUNDS=$rounds FENNICK_STRESS_LOCK_WAIT=1 \
  ctest --preset "$preset" -j "$jobs" --timeout 86400 -R '^(Jobs/CrashTest|CrashPeerTest|ConcurrencyTest|Kinds/PostBesidePost|Runs/RunFaultTest)\.'
