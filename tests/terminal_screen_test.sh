#!/usr/bin/env bash
# What a sysop sees in a terminal: the example node run inside tmux with a
# UTF-8 locale, the screen read back with capture-pane. The Russian lines
# must read as Russian and the screen hold nothing but what was meant:
# no replacement characters, no stray bytes, no control characters.
#   terminal_screen_test.sh SOURCE_DIR FENNICK_BINARY
# Exits 77 (skipped) when tmux is not installed.
set -euo pipefail
src=$1
bin=$2
command -v tmux >/dev/null || { echo "terminal_screen_test: tmux is not installed; skipped"; exit 77; }
work=$(mktemp -d)
socket=$work/tmux.sock
cleanup() { tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "terminal_screen_test: $*" >&2; [ -f "$work/screen" ] && cat "$work/screen" >&2; exit 1; }

mark="--- screen test done"
tmux -u -S "$socket" -f /dev/null new-session -d -x 132 -y 80 \
  "env LC_ALL=C.UTF-8 LANG=C.UTF-8 FENNICK_BIN='$bin' FENNICK_SCRATCH='$work/node' FENNICK_MSGIDSTATE='$work/msgid.state' '$src/scripts/example.sh' --fresh; echo '$mark'; sleep 600"
for _ in $(seq 1 100); do
  tmux -S "$socket" capture-pane -p -S -200 >"$work/screen"
  grep -qF -- "$mark" "$work/screen" && break
  sleep 0.1
done
grep -qF -- "$mark" "$work/screen" || fail "the example did not finish within 10 seconds"

iconv -f UTF-8 -t UTF-8 "$work/screen" >/dev/null 2>&1 || fail "the screen is not valid UTF-8"
! grep -q $'\xEF\xBF\xBD' "$work/screen" || fail "the screen shows replacement characters"
! LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <"$work/screen") || fail "control characters on the screen"
for line in "Загружаем конфиг..." "Анализирую fsxinfo.tic" "Чтение файла со статистикой.." \
            "Генерируем результирующий файл daily.txt" "Fennick {v4.5.Lnx.rc}: started.." "End.."; do
  grep -qF -- "$line" "$work/screen" || fail "the screen does not show: $line"
done
# The separator is one unbroken rule of 79 box-drawing characters.
grep -qE -- "$(printf '─%.0s' $(seq 1 79))\$" "$work/screen" || fail "the separator line is not 79 ─"
echo "terminal_screen_test: the screen reads as meant"
