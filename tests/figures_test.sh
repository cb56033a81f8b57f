#!/usr/bin/env bash
# The period's figures outside the echoes, from the built program: a node
# records the example and the hostile tickets; --tables=json is valid JSON
# for python3 and jq and agrees with a plain recount of stat.fk; --tables
# prints aligned text; the example's HTML template (#ESCAPE HTML) keeps the
# hostile tags text; neither run writes a file, takes the run lock or
# opens the log; without stat.fk the tables are empty and the status 0;
# HTMLFILE writes the page in a normal run and --html alone writes only it.
#   figures_test.sh SOURCE_DIR FENNICK_BINARY
set -euo pipefail
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "figures_test: $*" >&2; exit 1; }
node=$work/node
"$src/tests/testing/figures_node.sh" "$src" "$bin" "$node"
cd "$node"
[ -s page.html ] || fail "HTMLFILE wrote no page"
[ ! -e .page.html.fennick-new ] || fail "the page's temporary file was left behind"
grep -q "page.html" fennick.log || fail "the log does not name the page"
# The example's HTML template escapes the hostile tickets.
python3 "$src/tests/testing/markup_check.py" "$src/examples/templates/figures.tpl" figures.html >/dev/null ||
  fail "the example's HTML template let a ticket's markup through"
grep -qiF '&lt;script&gt;alert(1)&lt;/script&gt;' figures.html || fail "the template's result lacks the escaped tag"

listing() { find . -printf '%p %s %T@\n' | sort; }
before=$(listing)
"$bin" --tables=json -D5 >"$work/t.json" 2>"$work/t.err" || fail "--tables=json failed: $(cat "$work/t.err")"
[ ! -s "$work/t.err" ] || fail "--tables=json said on standard error: $(cat "$work/t.err")"
python3 -m json.tool "$work/t.json" >/dev/null || fail "python3 -m json.tool refuses the document"
jq -e '.schema == 1 and (.areas | length) == 10 and (.days | length) == 6' "$work/t.json" >/dev/null ||
  fail "jq does not find the schema, ten areas and six days: $(head -c 400 "$work/t.json")"
LC_ALL=C grep -q '[^ -~]' "$work/t.json" && fail "the JSON holds bytes past ASCII"
jq -e '[.areas[].name] | index("\u0424\u0430\u0439\u043b\u044b") != null' "$work/t.json" >/dev/null ||
  fail "the code page 866 tag is not Unicode in the JSON"
python3 "$src/tests/testing/recount_stats.py" stat.fk "$work/t.json" 2:5020/9999 >/dev/null ||
  fail "the JSON disagrees with the recount"
"$bin" --tables -D5 >"$work/t.txt" 2>&1 || fail "--tables failed"
# Tables that standard output does not take are no success: the I/O rule.
status=0
"$bin" --tables=json -D5 >/dev/full 2>"$work/full.err" || status=$?
[ "$status" = 28 ] && grep -q "write standard output" "$work/full.err" ||
  fail "--tables into a full disk ended with $status: $(cat "$work/full.err")"
grep -q '^Areas$' "$work/t.txt" && grep -q '^Downlinks$' "$work/t.txt" || fail "--tables printed no tables"
grep -qE '^2:5020/9999 +[0-9]+ +[0-9]+ ' "$work/t.txt" || fail "the links are not aligned columns"
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$work/t.txt" && fail "a ticket's control bytes reached the console"
[ "$before" = "$(listing)" ] || fail "a --tables run changed the node's files"
[ "$(grep -c 'End\.\.' fennick.log)" = 1 ] || fail "a --tables run wrote to the log"

# --html writes only the page, under its own name first.
rm page.html
"$bin" --html only.html -D5 >"$work/h.out" 2>&1 || fail "--html failed"
[ ! -s "$work/h.out" ] || fail "--html said: $(cat "$work/h.out")"
[ -s only.html ] && [ ! -e page.html ] || fail "--html did not write only its page"
# A page over the store is refused and the store stays.
cp stat.fk "$work/stat.before"
status=0
"$bin" --html stat.fk >/dev/null 2>"$work/kept.err" || status=$?
[ "$status" = 200 ] || fail "--html over stat.fk ended with $status"
cmp -s stat.fk "$work/stat.before" || fail "--html wrote over stat.fk"

# Without a store: empty tables, status 0, nothing made.
mkdir "$work/empty"
cd "$work/empty"
: >fennick.cfg
"$bin" --tables=json >"$work/e.json" || fail "--tables=json without stat.fk did not end with 0"
jq -e '.totals.files == 0 and (.areas | length) == 0 and (.downlinks | length) == 0' "$work/e.json" >/dev/null ||
  fail "the tables without stat.fk are not empty"
[ "$(ls)" = fennick.cfg ] || fail "--tables without stat.fk made files: $(ls)"
echo "figures_test: the JSON agrees with the recount; the text, the page and the empty store as expected"
