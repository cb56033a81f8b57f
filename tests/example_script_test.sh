#!/usr/bin/env bash
# scripts/example.sh as a sysop runs it: the first run (--fresh) records the
# five tickets and posts the daily report; the second run keeps the node's
# copy, passes over the tickets as dupes and posts again; the closing lines
# say where everything went.
#   example_script_test.sh SOURCE_DIR FENNICK_BINARY
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "example_script_test: $*" >&2; exit 1; }
run() { FENNICK_BIN=$2 FENNICK_SCRATCH=$work/node FENNICK_MSGIDSTATE=$work/msgid.state LC_ALL=C.UTF-8 "$src/scripts/example.sh" "${@:3}" >"$work/$1" 2>&1 ||
          { cat "$work/$1" >&2; fail "scripts/example.sh ${*:3} failed"; }; }
count() { grep -c -- "$2" "$work/$1" || true; }
expect() { grep -qF -- "$2" "$work/$1" || { cat "$work/$1" >&2; fail "$1 lacks: $2"; }; }

run first "$2" --fresh
expect first "a fresh copy of the example node"
[ "$(count first 'Анализирую')" = 5 ] || fail "the first run did not record the five tickets"
expect first "echo R50.STAT: 1 message(s) in the Msg base msgbase/r50stat"
expect first "daily.txt  (from templates/daily.tpl), posted to R50.STAT"
expect first "log: fennick.log; echo-export list: echotoss.log"
expect first "stores: stat.fk (5 records)"
expect first "fennick's exit status: 0"

run second "$2"
expect second "as the last run left it"
[ "$(count second 'Анализирую')" = 0 ] || fail "the second run recorded tickets again"
[ "$(count second 'уже обрабатывался')" = 5 ] || fail "the second run did not pass over the five dupes"
expect second "echo R50.STAT: 2 message(s)"
expect second "stores: stat.fk (5 records)"

run third "$2" --fresh
expect third "echo R50.STAT: 1 message(s)"
[ "$(count third 'Анализирую')" = 5 ] || fail "--fresh did not start over"
echo "example_script_test: two runs and a fresh one as expected"
