#!/bin/sh
# Every benchmark in one go: builds the benchmarks (optimised, -DFENNICK_BENCH=ON),
# generates the data sets in a scratch directory, runs the intake, the -L
# purge and the report cases, and prints time, ratio to the read floor,
# peak memory and the growth between two sizes.
#
#   bench/run.sh           default sizes: a few minutes on two cores
#   bench/run.sh --full    every size of the speed targets (also -L over 1,000,000 records), five runs a case
#
# BENCH_BUILD (default build-bench) and BENCH_TMP (default /tmp) may be set.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
full=no
[ "${1:-}" = "--full" ] && full=yes

if [ $full = yes ]; then
  stat_records=1000000 runs=5
else
  stat_records=200000 runs=3
fi
tickets=10000 small_names=10000 intake_names=1000000 big_names=10000000

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENNICK_BENCH=ON -DFENNICK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tic_bench report_bench msgbase_bench figures_bench >/dev/null
tic="$build/bench/tic_bench"

work=$(mktemp -d "${BENCH_TMP:-/tmp}/fennick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'); best of $runs runs, warm cache"
echo
echo "== intake: $tickets new tickets (target: ratio at most 1.5; memory grows with the inbound, not the store)"
for names in $small_names $intake_names $big_names; do
  "$tic" gen-intake "$work/intake-$names" $tickets $names
  "$tic" intake "$work/intake-$names" $runs | tee -a "$work/intake.txt"
  rm -rf "$work/intake-$names"
done
awk -v small=$small_names -v big=$big_names '
  { for (i = 1; i <= NF; ++i) { if ($i == "peak") kb = $(i + 1); if ($i == "names:") n = $(i - 1) + 0 } }
  n == small { a = kb } n == big { b = kb }
  END { printf "peak memory from %d to %d dupe names: %+d KB (target: within 5120 KB)\n", small, big, b - a }
' "$work/intake.txt"

echo
echo "== -L purge (target: ratio at most 2 to copying stat.fk once with an fsync)"
"$tic" gen-stat "$work/purge" $stat_records
"$tic" purge "$work/purge" $runs
rm -rf "$work/purge"

echo
echo "== report (bench/report_bench)"
(cd "$work" && "$build/bench/report_bench")

echo
echo "== figures: JSON and web page of 10,000 areas and 5,000 links (target: page under 5 MB, under 2 x the JSON)"
"$build/bench/figures_bench"

echo
echo "== message bases: 1,000 posts into a base of 10,000 (target: bytes per post independent of the base)"
"$build/bench/msgbase_bench"
