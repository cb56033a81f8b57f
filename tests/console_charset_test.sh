#!/usr/bin/env bash
# The console's bytes in the character set of the locale: the example node
# run with -I (its log lines, a report with bars and box drawing, and error
# lines of a report job whose template is missing) under
# the C locale (what cron gives), C.UTF-8, a KOI8-R locale made here with
# localedef, and FENNICK_CHARSET=CP1251; each run's standard output must be
# the code page 866 run's output in that set, with the usual look-alikes
# where the set lacks a character, and no line dropped. The log stays
# code page 866 whatever the console speaks.
#   console_charset_test.sh SOURCE_DIR FENNICK_BINARY
# Exits 77 (skipped) when the locale sources (package locales) are missing.
set -euo pipefail
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "console_charset_test: $*" >&2; exit 1; }

# A KOI8-R locale of our own, in LOCPATH: no root needed, the machine's
# locales are left alone.
if [ ! -f /usr/share/i18n/locales/ru_RU ] || [ ! -f /usr/share/i18n/charmaps/KOI8-R.gz ]; then
  echo "console_charset_test: the locale sources are missing (package locales); skipped"
  exit 77
fi
mkdir -p "$work/locales"
localedef -i ru_RU -f KOI8-R "$work/locales/ru_RU.KOI8-R" >"$work/localedef.log" 2>&1 ||
  { cat "$work/localedef.log" >&2; fail "localedef could not make ru_RU.KOI8-R"; }

# One run on a fresh copy of the example node; its stamps made alike, since
# the runs fall in different seconds.
unstamp() { sed -E 's/^ [0-9]{2}\.[0-9]{2}\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/ STAMP/' "$@"; }
run() {
  local name=$1
  shift
  local node=$work/node-$name
  cp -r "$src/examples/node" "$node"
  cp -r "$src/examples/areas" "$node/areas"
  cp -r "$src/examples/templates" "$node/templates"
  # A report job whose template is missing: Russian error lines on standard
  # error too (and status 200).
  echo "TPLFILENAME templates/missing.tpl missing.txt" >>"$node/fennick.cfg"
  local status=0
  (cd "$node" && env -u LANG -u LC_CTYPE -u LANGUAGE -u FENNICK_CHARSET LOCPATH="$work/locales" "$@" "$bin" -I \
    >"$work/$name.out.raw" 2>"$work/$name.err.raw") || status=$?
  [ "$status" -eq 200 ] || fail "the $name run ended with $status: $(cat "$work/$name.err.raw")"
  unstamp "$work/$name.out.raw" >"$work/$name.out"
  unstamp "$work/$name.err.raw" >"$work/$name.err"
  unstamp "$node/fennick.log" >"$work/$name.log"
}
# Both streams of run NAME are those of the code page 866 run put through
# the command that follows; its log is the code page 866 log.
expect() {
  local name=$1
  shift
  for stream in out err; do
    "$@" <"$work/cp866.$stream" >"$work/$name.$stream.expected" || fail "$* cannot convert the $stream of the run"
    cmp -s "$work/$name.$stream" "$work/$name.$stream.expected" ||
      fail "$name: standard $stream is not as expected: $(diff "$work/$name.$stream" "$work/$name.$stream.expected" | head -6)"
  done
  cmp -s "$work/$name.log" "$work/cp866.log" || fail "the $name run's log is not the code page 866 log"
}
run cp866 FENNICK_CHARSET=CP866
grep -q $'\xC4\xC4\xC4' "$work/cp866.out" || fail "the example run shows no box drawing to test with"
grep -q $'\xAD\xA5' "$work/cp866.err" || fail "the example run shows no Russian error line to test with"

run c LC_ALL=C
expect c iconv -f CP866 -t UTF-8
run posix LANG=POSIX
expect posix iconv -f CP866 -t UTF-8
run cutf8 LC_ALL=C.UTF-8
expect cutf8 iconv -f CP866 -t UTF-8
run koi8 LC_ALL=ru_RU.KOI8-R
expect koi8 iconv -f CP866 -t KOI8-R
# Code page 1251 has no box drawing, no blocks and no bullets.
to_cp1251() { iconv -f CP866 -t UTF-8 | sed -e 's/─/-/g' -e 's/[■█]/#/g' -e 's/∙/./g' | iconv -f UTF-8 -t CP1251; }
run cp1251 LC_ALL=C.UTF-8 FENNICK_CHARSET=CP1251
expect cp1251 to_cp1251

# A set iconv does not know: said on standard error, and UTF-8 serves.
run unknown LC_ALL=C FENNICK_CHARSET=NO-SUCH-SET
head -1 "$work/unknown.err" | grep -qx "fennick: unknown character set NO-SUCH-SET, UTF-8 is used" ||
  fail "an unknown FENNICK_CHARSET is not said: $(cat "$work/unknown.err")"
sed -i 1d "$work/unknown.err"
expect unknown iconv -f CP866 -t UTF-8
echo "console_charset_test: C, POSIX, C.UTF-8, KOI8-R and CP1251 consoles are right"
