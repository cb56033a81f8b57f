#!/usr/bin/env bash
# The Debian package of this build. Anyone: CPack makes
# fennick_<version>_<arch>.deb; its control fields and files are as they
# must be; lintian finds no error or warning (each override gives its
# reason); the Maintainer is the one of CMakeLists.txt everywhere; the
# systemd service is hardened to the exposure threshold below; the logrotate
# snippet reads clean; the unpacked binary runs, its manual pages open and
# the example node runs. As root, where no fennick package is installed
# already (CI): the package is installed with dpkg, its units verified, the
# service's command line run as the unit runs it in a scratch node, the node
# log rotated, and the package purged again.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
# systemd-analyze security's overall exposure of fennick@.service, times 10
# (0 is best, 100 worst); the measured value is 4 (0.4).
security_threshold=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg man lintian logrotate systemd-analyze strace; do
  command -v $tool >/dev/null || fail "$tool is missing (.ci/run installs it)"
done

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
debs=("$work"/out/fennick_*_"$arch".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no fennick_<version>_$arch.deb in $(ls "$work/out")"
deb=${debs[0]}
version=$(dpkg-deb --field "$deb" Version)
[ "$(basename "$deb")" = "fennick_${version}_${arch}.deb" ] || fail "file name $(basename "$deb") for version $version"
[ "$(dpkg-deb --field "$deb" Package)" = fennick ] || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/fennick ./usr/share/man/man1/fennick.1.gz ./usr/share/man/man5/fennick.cfg.5.gz \
            ./usr/share/doc/fennick/copyright ./usr/share/doc/fennick/changelog.gz \
            ./usr/share/doc/fennick/examples/node/fennick.cfg \
            ./usr/share/doc/fennick/examples/templates/daily.tpl ./usr/share/doc/fennick/examples/areas/config \
            ./usr/share/fennick/fennick.cfg ./usr/share/fennick/templates/daily.tpl \
            ./usr/share/fennick/templates/links.tpl ./usr/share/fennick/templates/monthly.tpl \
            ./usr/lib/systemd/system/fennick@.service ./usr/lib/systemd/system/fennick@.timer \
            ./usr/lib/sysusers.d/fennick.conf ./etc/default/fennick ./etc/logrotate.d/fennick \
            ./usr/share/lintian/overrides/fennick ./var/lib/fennick/; do
  grep -qx -- "$path" <<<"$contents" || fail "$path is not in the package"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
printf '/etc/default/fennick\n/etc/logrotate.d/fennick\n' | cmp -s - "$work/conffiles" ||
  fail "the conffiles are not the two files of /etc: $(cat "$work/conffiles")"

# lintian, as an ordinary user where there is one (it warns when run as root).
lint_deb=$deb
lintian_as=()
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  mkdir "$work/lint"
  lint_deb=$work/lint/$(basename "$deb")
  cp "$deb" "$lint_deb"
  chmod 755 "$work" "$work/lint"
  chmod 644 "$lint_deb"
  lintian_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
(cd / && "${lintian_as[@]}" env HOME=/tmp lintian --fail-on error,warning --info "$lint_deb") >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings"; }
# Every override carries its reason: a comment right above it.
awk '/^#/ {reason = 1; next} /^[[:space:]]*$/ {reason = 0; next} !reason {print; bad = 1} END {exit bad}' \
  "$src/packaging/lintian-overrides" >"$work/bare-overrides" || fail "lintian overrides without a reason: $(cat "$work/bare-overrides")"

# The Maintainer is set once, in CMakeLists.txt, and the README names that place.
maintainer=$(sed -n 's/^set(FENNICK_MAINTAINER "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
[ -n "$maintainer" ] || fail "CMakeLists.txt sets no FENNICK_MAINTAINER"
[ "$(dpkg-deb --field "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer: $(dpkg-deb --field "$deb" Maintainer)"
grep -q 'FENNICK_MAINTAINER' "$src/README.md" || fail "the README does not say where the Maintainer is set"

root=$work/unpacked
dpkg-deb -x "$deb" "$root"
zcat "$root/usr/share/doc/fennick/changelog.gz" | head -1 | grep -qx "fennick ($version) unstable; urgency=medium" ||
  fail "the changelog does not start with this version"
zcat "$root/usr/share/doc/fennick/changelog.gz" | grep -q "^ -- $maintainer  " || fail "the changelog is not signed by the Maintainer"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/fennick/copyright" ||
  fail "the copyright file is not machine-readable"
cmp -s "$root/usr/share/fennick/fennick.cfg" "$src/packaging/fennick.cfg" || fail "the shared sample is not the one --init writes"

# The service's sandbox, measured offline from the unit file.
mkdir "$work/units"
cp "$root/usr/lib/systemd/system/fennick@.service" "$work/units/fennick@example.service"
(cd "$work/units" && systemd-analyze security --offline=true --threshold=$security_threshold fennick@example.service) \
  >"$work/security.log" 2>&1 || { cat "$work/security.log" >&2; fail "the service's exposure is above $security_threshold"; }

# The logrotate snippet as written, for a node log here (su and create as
# this user).
mkdir -p "$work/lr/node"
echo line >"$work/lr/node/fennick.log"
sed -e "s|/var/lib/fennick/|$work/lr/|" -e "s|su fennick fennick|su $(id -un) $(id -gn)|" \
  -e "s|create 0664 fennick fennick|create 0664 $(id -un) $(id -gn)|" "$root/etc/logrotate.d/fennick" >"$work/lr.conf"
logrotate -d -s "$work/lr.state" "$work/lr.conf" >"$work/lr.log" 2>&1 || { cat "$work/lr.log" >&2; fail "logrotate -d fails"; }
! grep -qi "error" "$work/lr.log" || { cat "$work/lr.log" >&2; fail "logrotate -d reports errors"; }
grep -q "considering log $work/lr/node/fennick.log" "$work/lr.log" || { cat "$work/lr.log" >&2; fail "logrotate does not consider the node log"; }

versionLines=$("$root/usr/bin/fennick" --version) || fail "the unpacked binary does not run"
[ "$(head -1 <<<"$versionLines")" = "Fennick {v4.5.Lnx.rc}" ] || fail "--version: $versionLines"
[[ "$(sed -n 2p <<<"$versionLines")" == "fennick $version (commit "*")" ]] || fail "--version names no package version: $versionLines"
# The example node as the README tells a sysop to try it, fresh.
node=$work/node
example_node() {
  rm -rf "$node"
  cp -r "$root/usr/share/doc/fennick/examples/node" "$node"
  cp -r "$root/usr/share/doc/fennick/examples/areas" "$node/areas"
  cp -r "$root/usr/share/doc/fennick/examples/templates" "$node/templates"
  echo "MSGIDSTATE msgid.state" >>"$node/fennick.cfg"  # not the machine's record of MSGID serials
}
example_node
(cd "$node" && LC_ALL=C "$root/usr/bin/fennick" >/dev/null 2>"$work/example.err") ||
  { cat "$work/example.err" >&2; fail "the example node does not run"; }
[ -s "$node/daily.txt" ] || fail "the example node wrote no daily.txt"
# The service's system call filter lets a run through: every call the
# example node's run makes (strace) is in the unit's allowed groups and in
# none of its denied ones, and it opens no socket.
expand_calls() {
  systemd-analyze syscall-filter "$1" | sed -n '2,$p' | sed 's/^ *//' | grep -v '^#\|^$' | while read -r call; do
    case $call in @*) expand_calls "$call" ;; *) echo "$call" ;; esac
  done
}
# The groups of the unit's allowing (allowed) or denying (denied) lines.
unit_calls() {
  local service=$root/usr/lib/systemd/system/fennick@.service
  if [ "$1" = denied ]; then
    sed -n 's/^SystemCallFilter=~//p' "$service"
  else
    sed -n '/^SystemCallFilter=[^~]/s/^SystemCallFilter=//p' "$service"
  fi | tr ' ' '\n' | grep .
}
example_node
(cd "$node" && LC_ALL=C strace -f -qq -o "$work/strace.log" "$root/usr/bin/fennick" -I >/dev/null 2>&1) ||
  fail "the example node does not run under strace"
sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$work/strace.log" | grep -vx execve | sort -u >"$work/calls.used"
[ -s "$work/calls.used" ] || fail "strace saw no system call"
for group in $(unit_calls allowed); do expand_calls "$group"; done | sort -u >"$work/calls.allowed"
for group in $(unit_calls denied); do expand_calls "$group"; done | sort -u >"$work/calls.denied"
[ -s "$work/calls.allowed" ] && [ -s "$work/calls.denied" ] || fail "the unit's SystemCallFilter lines did not read"
! comm -23 "$work/calls.used" "$work/calls.allowed" | grep . >"$work/calls.out" ||
  fail "the run makes calls the unit does not allow: $(tr '\n' ' ' <"$work/calls.out")"
! comm -12 "$work/calls.used" "$work/calls.denied" | grep . >"$work/calls.out" ||
  fail "the run makes calls the unit denies: $(tr '\n' ' ' <"$work/calls.out")"
! grep -qx 'socket' "$work/calls.used" || fail "the run opens a socket (the unit allows no address family)"
for page in "1 fennick" "5 fennick.cfg"; do
  # shellcheck disable=SC2086
  text=$(MANPATH="$root/usr/share/man" MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings $page 2>"$work/man.err") ||
    fail "man $page does not open"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man $page warns"; }
  grep -q "^NAME" <<<"$text" || fail "man $page has no NAME section"
done
# What apt-get install ./fennick_*.deb would do here: its dependencies resolve.
if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get cannot install the package"; }
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "package_test: $(basename "$deb") is whole (not root: the installed package is not tried)"
  exit 0
fi
# One installing test at a time on this machine.
exec 9>/run/lock/fennick-package-test.lock
flock -w 240 9 || fail "another package test holds the lock"
if [ "$(dpkg-query -W -f '${Status}' fennick 2>/dev/null)" = "install ok installed" ]; then
  echo "package_test: $(basename "$deb") is whole (a fennick package is installed here: left alone)"
  exit 0
fi
instance=example
nodedir=/var/lib/fennick/$instance
cleanup() {
  rm -rf "$nodedir"
  dpkg --purge fennick >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# dpkg waits for no one: another installation may hold its lock for a while.
for try in $(seq 1 60); do
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then break; fi
  grep -q "lock" "$work/dpkg.log" && [ "$try" -lt 60 ] || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
  sleep 2
done
getent passwd fennick >/dev/null || fail "the package made no fennick user"
[ "$(stat -c '%G %a' /var/lib/fennick)" = "fennick 2775" ] || fail "/var/lib/fennick is $(stat -c '%U:%G %a' /var/lib/fennick)"
[ "$(stat -c '%G %a' /var/lib/fennick/msgid.state)" = "fennick 664" ] ||
  fail "the record of MSGID serials is $(stat -c '%U:%G %a' /var/lib/fennick/msgid.state 2>&1)"
[ "$(fennick --version | head -1)" = "Fennick {v4.5.Lnx.rc}" ] || fail "the installed binary does not run"

install -d -o fennick -g fennick -m 2775 "$nodedir"
systemd-analyze verify "fennick@$instance.service" "fennick@$instance.timer" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log" >&2; fail "systemd-analyze verify fails"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "systemd-analyze verify warns"; }

# The service's command line as the unit runs it: its user and group, its
# umask, its directory, its arguments (the unit's default, then
# /etc/default/fennick and the node's own file), no locale.
unit=/usr/lib/systemd/system/fennick@.service
setting() { sed -n "s/^$1=//p" "$unit" | sed "s/%i/$instance/g"; }
user=$(setting User)
group=$(setting Group)
umask=$(setting UMask)
[ -n "$user" ] && [ "$user" != root ] || fail "the unit runs as ${user:-root}"
[ "$(setting WorkingDirectory)" = "$nodedir" ] || fail "the unit's directory is $(setting WorkingDirectory)"
args=$(
  eval "$(setting Environment)"
  for file in /etc/default/fennick "/etc/default/fennick-$instance"; do
    # shellcheck disable=SC1090
    [ -f "$file" ] && . "$file"
  done
  echo "$FENNICK_ARGS"
)
[ "$args" = "-D1/1" ] || fail "the unit's arguments are $args"
command=$(setting ExecStart | sed "s|\$FENNICK_ARGS|$args|")
[ "$command" = "/usr/bin/fennick -D1/1" ] || fail "the unit runs $command"
as_unit() { (cd "$nodedir" && umask "$umask" && env -i PATH=/usr/bin:/bin setpriv --reuid="$user" --regid="$group" --init-groups "$@"); }
# The node: --init's sample, pointed at the example's areas and tickets.
as_unit fennick --init >/dev/null || fail "fennick --init fails in the node"
cp -r /usr/share/doc/fennick/examples/areas /usr/share/doc/fennick/examples/node/inbound "$nodedir/"
chown -R "$user:$group" "$nodedir"
sed -i -e 's|^AREADEFINECFG .*|AREADEFINECFG Hareas/config|' -e 's|^PATHTOECHOTOSSLOG .*|PATHTOECHOTOSSLOG echotoss.log|' \
  -e 's|^TICPATH .*|TICPATH inbound/|' "$nodedir/fennick.cfg"
echo "MSGIDSTATE msgid.state" >>"$nodedir/fennick.cfg"  # not the machine's record of MSGID serials
# shellcheck disable=SC2086
as_unit $command >"$work/run.out" 2>"$work/run.err" || { cat "$work/run.out" "$work/run.err" >&2; fail "the unit's command line fails"; }
iconv -f UTF-8 -t UTF-8 "$work/run.out" >/dev/null 2>&1 || fail "the journal would not get UTF-8"
grep -q "Загружаем конфиг" "$work/run.out" || fail "the run's console is not UTF-8 Russian: $(head -3 "$work/run.out")"
for made in daily.txt fennick.log stat.fk; do
  [ -f "$nodedir/$made" ] || fail "the run made no $made"
  [ "$(stat -c '%U %G' "$nodedir/$made")" = "$user $group" ] || fail "$made belongs to $(stat -c '%U:%G' "$nodedir/$made")"
  [ -n "$(find "$nodedir/$made" -perm -g+w)" ] || fail "$made is not group-writable"
done

# The node log rotated by the package's snippet, as its cron job would.
logrotate -d /etc/logrotate.d/fennick >"$work/rotate.log" 2>&1 || { cat "$work/rotate.log" >&2; fail "logrotate -d fails on the installed snippet"; }
! grep -qi "error" "$work/rotate.log" || { cat "$work/rotate.log" >&2; fail "logrotate -d reports errors"; }
logrotate -f -s "$work/rotate.state" /etc/logrotate.d/fennick >"$work/rotate.log" 2>&1 || { cat "$work/rotate.log" >&2; fail "logrotate cannot rotate the node log"; }
[ -s "$nodedir/fennick.log.1" ] || fail "the node log was not rotated"
[ "$(stat -c '%U %G %a' "$nodedir/fennick.log")" = "fennick fennick 664" ] || fail "the new log is $(stat -c '%U:%G %a' "$nodedir/fennick.log")"
as_unit $command >/dev/null 2>&1 || fail "the run after the rotation fails"
grep -q "End.." "$nodedir/fennick.log" || fail "the run after the rotation did not log into the new file"
echo "package_test: $(basename "$deb") is whole, installs and runs as its unit"
