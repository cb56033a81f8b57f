#!/usr/bin/env bash
# The tree keeps the layout of its .clang-format: clang-format finds nothing
# to change in any C++ source.
#   format_check_test.sh SOURCE_DIR
set -euo pipefail
src=$1
command -v clang-format >/dev/null || { echo "format_check_test: clang-format is missing (.ci/run installs it)" >&2; exit 1; }
cd "$src"
mapfile -t files < <(find platform util msgbase tic report post app tests bench fuzz \
  -name testdata -prune -o -name corpus -prune -o -name regressions -prune -o \
  \( -name '*.h' -o -name '*.cc' \) -print | sort)
clang-format --dry-run --Werror "${files[@]}"
