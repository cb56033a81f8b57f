#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs each for a given time:
#   scripts/fuzz.sh [seconds per target, default 20] [target...]
# FUZZ_JOBS targets run at a time (default 4), under nice; FUZZ_BUILD names
# another build directory. Each target starts from its seeds in
# fuzz/corpus/<target>/ and keeps what it learns in build-fuzz/corpus/<target>/
# (the seeds in the tree are left alone). A finding (a crash, a sanitizer report, a hang over 10 s) fails the script;
# its input is in build-fuzz/findings/<target>/: fix the fault, then keep the
# input as fuzz/regressions/<target>/<name>, where fuzz_replay_test replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
jobs=${FUZZ_JOBS:-4}
build=${FUZZ_BUILD:-build-fuzz}

command -v clang++ >/dev/null || { echo "scripts/fuzz.sh: clang++ is missing (apt-get install clang)" >&2; exit 1; }
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENNICK_TESTS=OFF -DFENNICK_FUZZ=ON >/dev/null
nice cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target fennick_fuzz
fuzzer="$build/fuzz/fennick_fuzz"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(FENNICK_FUZZ_TARGET=list "$fuzzer")
fi
# The sandboxes of the inputs: memory when the machine has it.
scratch_base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/fennick-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run_target() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$scratch/$t"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  local status=0
  TMPDIR="$scratch/$t" FENNICK_FUZZ_TARGET="$t" nice "$fuzzer" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    "$build/corpus/$t" "${seeds[@]}" >"$build/findings/$t.log" 2>&1 || status=$?
  echo "$status" >"$build/findings/$t.status"
}

echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
for t in "${targets[@]}"; do
  rm -f "$build/findings/$t.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  status=$(cat "$build/findings/$t.status" 2>/dev/null || echo missing)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/findings/$t.log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/findings/$t.log" | tail -1)
  if [ "$status" = 0 ]; then
    printf '%-10s ok      %6s runs in %s s\n' "$t" "${runs:-?}" "${secs:-?}"
  else
    failed=1
    printf '%-10s FINDING (status %s), log %s\n' "$t" "$status" "$build/findings/$t.log"
    ls "$build/findings/$t/" | sed "s|^|           $build/findings/$t/|"
  fi
done
exit $failed
