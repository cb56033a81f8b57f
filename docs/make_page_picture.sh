#!/usr/bin/env bash
# Makes docs/page.png, the picture of the web page in the README: a month of
# made-up traffic of a small node (a statistics store written directly),
# its page from `fennick --html`, and the top of that page as headless
# chromium draws it. Run by hand when the page's look changes; no test runs
# it, and the picture is committed.
#   docs/make_page_picture.sh FENNICK_BINARY
set -euo pipefail
bin=$(realpath "$1")
out=$(cd "$(dirname "$0")" && pwd)/page.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import datetime, random, struct
random.seed(2002)
areas = [("NASA", "NASA pictures of the day"), ("R50.NODEDIFF", "Region 50 nodelist differences"),
         ("INFOPACK", "Network information packs"), ("FSX_GEN", "fsxNet general files"),
         ("SU.FILES", "\u0424\u0430\u0439\u043b\u044b \u0441\u0435\u0442\u0438"), ("PDN.UTIL", "Public domain utilities"),
         ("AMIGA.ARC", "Amiga archives"), ("WIN.UPDATE", "Windows updates"), ("LINUX.NEWS", "Linux news digest"),
         ("BBS.DOORS", "BBS door games")]
links = [(2, 5020, 1042), (2, 5020, 52), (2, 5020, 128), (2, 463, 68), (1, 153, 757), (2, 5020, 9999)]
today = datetime.date.today()
def text(s):
    b = s.encode("cp866")
    return bytes([len(b)]) + b + bytes(255 - len(b))
with open("stat.fk", "wb") as f:
    for day in range(30, -1, -1):
        date = today - datetime.timedelta(days=day)
        for _ in range(random.randint(3, 25)):
            i = min(int(random.expovariate(0.45)), len(areas) - 1)
            frm = links[min(int(random.expovariate(0.6)), len(links) - 1)]
            rec = struct.pack("<4h", *frm, 0) + struct.pack("<4h", 1, 153, 757, 0) + struct.pack("<4h", 2, 5020, 9999, 0)
            rec += text(areas[i][0]) + text(areas[i][1])
            rec += struct.pack("<i", int(random.lognormvariate(12, 1.2)))
            rec += struct.pack("<6H", date.year, date.month, date.day, 12, 0, 0)
            f.write(rec)
PY
printf 'ADDRESS 2:5020/9999\n' >fennick.cfg
"$bin" --html page.html -D30
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" \
  $([ "$(id -u)" = 0 ] && echo --no-sandbox) --hide-scrollbars --window-size=1000,1250 \
  --screenshot="$out" "file://$work/page.html" 2>/dev/null
echo "docs/make_page_picture.sh: wrote $out"
