#!/usr/bin/env bash
# The manual pages are clean man(7) source: mandoc's lint and man's own
# warnings find nothing to say.
#   man_lint_test.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() { echo "man_lint_test: $*" >&2; exit 1; }
command -v mandoc >/dev/null || fail "mandoc is missing (Debian package mandoc; .ci/run installs it)"
command -v man >/dev/null || fail "man is missing (Debian package man-db)"
status=0
for page in "$src"/man/fennick.1 "$src"/man/fennick.cfg.5; do
  lint=$(mandoc -T lint -W style "$page" 2>&1) || true
  if [ -n "$lint" ]; then echo "$lint" >&2; status=1; fi
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$warnings" ]; then echo "$page: $warnings" >&2; status=1; fi
done
exit $status
