#!/usr/bin/env bash
# Builds fennick and runs it on the example node: examples/node copied to a
# scratch directory (scratch/node), with the tosser's area configuration of
# examples/areas and the report templates of examples/templates beside it
# (areas/, templates/). The copy is kept between runs, so a second run shows
# the dupe check at work and posts the reports again; --fresh starts over
# from the examples. Every other argument goes to fennick.
#
#   scripts/example.sh [--fresh] [fennick options]
#
# FENNICK_BIN runs that binary instead of building one; FENNICK_SCRATCH puts
# the node's copy elsewhere; FENNICK_MSGIDSTATE gives a fresh copy that
# MSGIDSTATE instead of the machine's record (the tests use all three).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fresh=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--fresh" ]; then fresh=1; else args+=("$arg"); fi
done

bin=${FENNICK_BIN:-}
if [ -z "$bin" ]; then
  # A build directory of its own: without tests, so GoogleTest is not needed.
  cmake -S . -B build-example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENNICK_TESTS=OFF >/dev/null
  cmake --build build-example -j "$(nproc 2>/dev/null || echo 2)" --target fennick >/dev/null
  bin=$root/build-example/app/fennick
fi

node=${FENNICK_SCRATCH:-$root/scratch/node}
if [ $fresh -eq 1 ] || [ ! -f "$node/fennick.cfg" ]; then
  rm -rf "$node"
  mkdir -p "$(dirname "$node")"
  cp -r examples/node "$node"
  cp -r examples/areas "$node/areas"
  cp -r examples/templates "$node/templates"
  if [ -n "${FENNICK_MSGIDSTATE:-}" ]; then echo "MSGIDSTATE $FENNICK_MSGIDSTATE" >>"$node/fennick.cfg"; fi
  echo "--- a fresh copy of the example node in $node"
else
  echo "--- the example node in $node, as the last run left it (--fresh starts over)"
fi

cd "$node"
status=0
"$bin" ${args[@]+"${args[@]}"} || status=$?

# Where everything went: the result files, each echo's messages, the log.
# The echoes are the post targets of the TPLFILENAME lines, looked up in the
# example's area configuration (Unix tosser style, areas/). A look-up that
# finds nothing is an answer here, not a failure.
set +o pipefail
cfgValue() { grep -i "^$1[[:space:]]" fennick.cfg | tail -n 1 | awk '{print $2}'; }
areaLine() { grep -ih "^[[:space:]]*\(echo\|netmail\|local\)area[[:space:]]\+$1[[:space:]]" areas/* | head -n 1; }
defaultType=$(grep -ih "^[[:space:]]*echoareadefaults" areas/* | grep -io -- "-b[[:space:]]\+[a-z]\+" | awk '{print $2}' | tail -n 1)
messageCount() {  # kind, base path
  case "$(echo "$1" | tr '[:upper:]' '[:lower:]')" in
    squish) [ -f "$2.sqi" ] && echo $(( $(stat -c %s "$2.sqi") / 12 )) || echo 0 ;;
    jam) [ -f "$2.jdx" ] && echo $(( $(stat -c %s "$2.jdx") / 8 )) || echo 0 ;;
    *) find "$2" -maxdepth 1 -iname '*.msg' 2>/dev/null | wc -l ;;
  esac
}
echo
echo "--- where everything went (in $node):"
while read -r _ template result target _; do
  [ -n "${result:-}" ] || continue
  line="  $result  (from $template)"
  if [ -n "${target:-}" ]; then line="$line, posted to $target"; fi
  echo "$line"
done < <(grep -i "^tplfilename[[:space:]]" fennick.cfg)
for tag in $(grep -i "^tplfilename[[:space:]]" fennick.cfg | awk 'NF >= 4 {print $4}' | sort -u); do
  area=$(areaLine "$tag")
  [ -n "$area" ] || { echo "  $tag: not in the area configuration"; continue; }
  path=$(echo "$area" | awk '{print $3}')
  kind=$(echo "$area" | grep -io -- "-b[[:space:]]\+[a-z]\+" | awk '{print $2}' | tail -n 1)
  kind=${kind:-${defaultType:-Msg}}
  echo "  echo $tag: $(messageCount "$kind" "$path") message(s) in the $kind base $path"
done
echo "  log: $(cfgValue LOGFILE); echo-export list: $(cfgValue PATHTOECHOTOSSLOG)"
echo "  stores: stat.fk ($(( $(stat -c %s stat.fk 2>/dev/null || echo 0) / 552 )) records), dupes.fk"
echo "  fennick's exit status: $status"
exit $status
