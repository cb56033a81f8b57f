#!/usr/bin/env bash
# Makes in DIR a node that has recorded the example tickets and the hostile
# ones (hostile_tickets.sh) in one run with -D5; its fennick.cfg names the
# own address 2:5020/9999, the log fennick.log, the page page.html and the
# example's HTML template, whose result is figures.html.
#   figures_node.sh SOURCE_DIR FENNICK_BINARY DIR
set -euo pipefail
src=$1
bin=$2
node=$3
mkdir -p "$node/inbound"
cp "$src"/examples/node/inbound/*.tic "$node/inbound/"
mkdir -p "$node/templates"
cp "$src"/examples/templates/figures.tpl "$node/templates/"
"$src/tests/testing/hostile_tickets.sh" "$node/inbound"
cat >"$node/fennick.cfg" <<CFG
ADDRESS 2:5020/9999
LOGFILE fennick.log
HTMLFILE page.html
TPLFILENAME templates/figures.tpl figures.html
TICPATH inbound/
CFG
cd "$node"
"$bin" -D5 >intake.out 2>&1 || { cat intake.out >&2; echo "figures_node: the intake run failed" >&2; exit 1; }
rm intake.out
