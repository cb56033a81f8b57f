#!/usr/bin/env bash
# The crontab lines of the README and fennick(1): both documents give the
# same lines; the daily one counts yesterday alone (-D1/1); the monthly one,
# run on the first of a month, computes its start from yesterday's day of
# the month so that it counts the whole month before, no day twice. The
# arithmetic is checked with the date faked to every first of a month of
# 2023 to 2025 (a leap February among them), and once with the built
# program on the real date.
#   cron_lines_test.sh SOURCE_DIR FENNICK_BINARY
set -euo pipefail
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "cron_lines_test: $*" >&2; exit 1; }

# The crontab lines as written: the README's indented ones, the manual's
# with its escapes taken out.
grep -E '^    [0-9]+ [0-9]+ .*fennick' "$src/README.md" | sed 's/^    //' >"$work/readme"
sed -n '/^[0-9][0-9]* [0-9][0-9]* .*fennick/p' "$src/man/fennick.1" | sed 's/\\-/-/g; s/\\e/\\/g' >"$work/man"
[ "$(wc -l <"$work/readme")" = 2 ] || fail "the README does not give two crontab lines"
diff -u "$work/readme" "$work/man" >&2 || fail "README and fennick(1) give different crontab lines"
daily=$(grep -E '^[0-9]+ [0-9]+ \* \* \*' "$work/readme") || fail "no daily line"
monthly=$(grep -E '^[0-9]+ [0-9]+ 1 \* \*' "$work/readme") || fail "no monthly line on the first"
case $daily in *' -D1/1 '*) ;; *) fail "the daily line does not count yesterday alone: $daily" ;; esac

# The command cron runs: fields 6 on, "\%" as cron passes it, the program's
# arguments alone (the cd and the redirection dropped).
command_of() { cut -d' ' -f6- <<<"$1" | sed 's/ *>\/dev\/null$//; s/^.*&& *//; s/\\%/%/g'; }
mcommand=$(command_of "$monthly")
case $mcommand in fennick\ *) ;; *) fail "the monthly line does not start fennick: $mcommand" ;; esac
grep -q '\\%' <<<"$monthly" || ! grep -q '%' <<<"$monthly" || fail "the monthly line has a % that cron would cut: $monthly"

# The -D value the monthly line gives when cron runs it on $1 (YYYY-MM-DD):
# a date on PATH that takes "yesterday" from that day.
mkdir "$work/bin"
cat >"$work/bin/date" <<'FAKE'
#!/usr/bin/env bash
[ "${1-}" = -d ] && [ "${2-}" = yesterday ] || exec /bin/date "$@"
exec /bin/date -d "$FAKE_TODAY -1 day" "${@:3}"
FAKE
chmod +x "$work/bin/date"
period_on() {
  FAKE_TODAY=$1 PATH="$work/bin:$PATH" bash -c 'fennick() { for a; do case $a in -D*) echo "${a#-D}";; esac; done; }; '"${mcommand}"
}
for year in 2023 2024 2025; do
  for month in 01 02 03 04 05 06 07 08 09 10 11 12; do
    today="$year-$month-01"
    d=$(period_on "$today")
    start=${d%/*}
    end=${d#*/}
    [ "$end" = 1 ] || fail "$today: the month ends on day $end back, not yesterday"
    first=$(/bin/date -d "$today -$((10#$start)) days" +%F)
    want=$(/bin/date -d "$today -1 day" +%Y-%m-01)
    [ "$first" = "$want" ] || fail "$today: -D$d starts on $first, not on $want"
  done
done

# The built program on the real date: the period runs from the first of
# yesterday's month to yesterday (on the first of a month: the whole month
# before).
cd "$work"
: >fennick.cfg
d=$(period_on "$(/bin/date +%F)")
out=$("$bin" -R "-D$d" 2>&1) || fail "fennick -D$d failed: $out"
want="$(/bin/date -d yesterday +01.%m.%Y) -> $(/bin/date -d yesterday +%d.%m.%Y)"
grep -qF -- "$want" <<<"$out" || fail "fennick -D$d did not report $want: $out"
echo "cron_lines_test: the crontab lines count whole days without overlap"
