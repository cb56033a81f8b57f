#!/usr/bin/env bash
# The web page in a real browser: Debian's chromium, headless, driven through
# the DevTools protocol by tests/browser/page_check.mjs (puppeteer-core from
# tests/browser/package-lock.json, installed with npm ci; no browser is
# downloaded). The page and the JSON come from one --html --tables=json run
# over a node with hostile tickets. Without chromium, node or the installed
# package the test skips (status 77), unless FENNICK_REQUIRE_PEERS=1.
#   browser_test.sh SOURCE_DIR FENNICK_BINARY
set -euo pipefail
src=$1
bin=$2
missing=""
command -v "${CHROMIUM:-chromium}" >/dev/null || missing="chromium"
command -v node >/dev/null || missing="$missing node"
[ -d "$src/tests/browser/node_modules/puppeteer-core" ] || missing="$missing puppeteer-core (npm ci in tests/browser)"
if [ -n "$missing" ]; then
  [ "${FENNICK_REQUIRE_PEERS:-}" = 1 ] && { echo "browser_test: missing $missing" >&2; exit 1; }
  echo "browser_test: skipped, missing $missing"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/tests/testing/figures_node.sh" "$src" "$bin" "$work/node"
cd "$work/node"
"$bin" --html checked.html --tables=json -D5 >"$work/tables.json"
CHROMIUM=$(command -v "${CHROMIUM:-chromium}") timeout 120 node "$src/tests/browser/page_check.mjs" checked.html \
  "$work/tables.json"
