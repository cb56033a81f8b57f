#!/usr/bin/env bash
# The Debian package of this build: CPack makes fennick_<version>_<arch>.deb,
# dpkg-deb finds the control fields and files it must hold, and the package
# installed into a scratch root (and unpacked) gives a binary that runs and manual pages
# that open.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg man; do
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
for path in ./usr/bin/fennick ./usr/share/man/man1/fennick.1 ./usr/share/man/man5/fennick.cfg.5 \
            ./usr/share/doc/fennick/copyright ./usr/share/doc/fennick/examples/node/fennick.cfg \
            ./usr/share/doc/fennick/examples/templates/daily.tpl ./usr/share/doc/fennick/examples/areas/config; do
  grep -qx -- "$path" <<<"$contents" || fail "$path is not in the package"
done
# The directory of the machine's record of MSGID serials: group-writable and
# setgid; the postinst gives it the node users' group.
dpkg-deb --contents "$deb" | grep -q '^drwxrwsr-x .* \./var/lib/fennick/$' ||
  fail "./var/lib/fennick/ is not a group-writable setgid directory"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" ./postinst ./postrm || fail "no postinst and postrm"
for script in postinst postrm; do
  sh -n "$work/$script" || fail "$script does not parse"
done
# What the postinst does on a machine without the group, its commands
# stood in for by stubs that write down their arguments.
stubs=$work/stubs
mkdir -p "$stubs"
for cmd in getent groupadd chgrp chmod install; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ %s != getent ]\n' "$cmd" "$work/calls" "$cmd" >"$stubs/$cmd"
  chmod +x "$stubs/$cmd"
done
PATH=$stubs:$PATH sh "$work/postinst" configure || fail "postinst configure failed"
expected="getent group fennick
groupadd --system fennick
chgrp fennick /var/lib/fennick
chmod 2775 /var/lib/fennick"
[ -e /var/lib/fennick/msgid.state ] ||
  expected="$expected
install -m 0664 -g fennick /dev/null /var/lib/fennick/msgid.state"
[ "$(cat "$work/calls")" = "$expected" ] || fail "postinst did: $(cat "$work/calls")"

# Unpacked by dpkg into a root of its own (the libraries are the machine's);
# not configured, since the postinst makes a group of the machine.
root=$work/installed
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --log=/dev/null --unpack "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --unpack failed"; }
[ "$("$root/usr/bin/fennick" --version)" = "Fennick {v4.5.Lnx.rc}" ] || fail "the installed binary does not run"
# The files as the package holds them (a machine's dpkg may be told to leave
# manual pages out).
root=$work/unpacked
dpkg-deb -x "$deb" "$root"
# The example node as the README tells a sysop to try it.
node=$work/node
cp -r "$root/usr/share/doc/fennick/examples/node" "$node"
cp -r "$root/usr/share/doc/fennick/examples/areas" "$node/areas"
cp -r "$root/usr/share/doc/fennick/examples/templates" "$node/templates"
echo "MSGIDSTATE $work/msgid.state" >>"$node/fennick.cfg"  # not the machine's record
(cd "$node" && LC_ALL=C "$root/usr/bin/fennick" >/dev/null) || fail "the example node does not run"
[ -s "$node/daily.txt" ] || fail "the example node wrote no daily.txt"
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
echo "package_test: $(basename "$deb") is whole"
