#!/usr/bin/env bash
# Writes into DIR tickets whose Area tags and descriptions try to leave
# their place in an HTML page or a JSON document: a script, a closed
# attribute with an event handler, the end of an SVG, the end of a CDATA
# section, quotes and backslashes, control bytes (ESC, BEL, 0x01, 0x7F) and
# code page 866 text. Each comes from its own link, one of them an own
# address (2:5020/9999) so some traffic is outgoing.
#   hostile_tickets.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
i=0
ticket() {  # area, description, size
  i=$((i + 1))
  printf 'Area %s\r\nAreadesc %s\r\nFile HOSTILE%d.ZIP\r\nOrigin 2:50/%d\r\nFrom 2:5020/%d\r\nTo 2:5020/9999\r\nSize %d\r\n' \
    "$1" "$2" "$i" "$i" "$((i == 3 ? 9999 : 100 + i))" "$3" >"$dir/hostile$i.tic"
}
ticket '<script>alert(1)</script>' '<script>document.title="owned"</script>' 1000
ticket '"><img src=x onerror=alert(2)>' "'><svg onload=alert(3)>" 2000
ticket '</svg><script>alert(4)</script>' '</table></svg><b>bold</b>' 3000
ticket ']]><!--' ']]> --> <![CDATA[ x ]]>' 4000
ticket $'CTL\x01\x1b[2J\x07\x7f' $'bell\x07 esc\x1b[31m red' 5000
ticket 'back\slash"quote' 'json "\u0041" \\ end' 6000
ticket $'\x94\xa0\xa9\xab\xeb' $'\x8f\xae\xab\xa5\xa7\xad\xae\xa5 & <\x8f\xe0\xae\xe7\xa5\xa5>' 7000
# The first tag again in other letters, from the own address: one area,
# named as first written, described as last.
ticket '<SCRIPT>ALERT(1)</SCRIPT>' 'the later description' 500
