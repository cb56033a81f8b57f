/*
 * Converts FidoNet addresses to text and back, and orders them. The full form is built on the
 * three-part one, and addrText picks between them by the point. parseAddr chooses a layout by the
 * separators it finds and writes just the fields of that layout, so the values the caller put in
 * beforehand serve as defaults.
 */
#include "msgbase/msg_addr.h"

#include "msgbase/msg_util.h"

namespace msgbase {

Str255 addrText4D(const platform::FidoAddr& a) { return addrText3D(a) + "." + intToText(a.point).view(); }

Str255 addrText3D(const platform::FidoAddr& a) {
  return intToText(a.zone) + ":" + intToText(a.net).view() + "/" + intToText(a.node).view();
}

Str255 addrText(const platform::FidoAddr& a) { return a.point != 0 ? addrText4D(a) : addrText3D(a); }

bool parseAddr(std::string_view text, platform::FidoAddr* addr) {
  std::string_view s = text;
  if (s.empty()) return false;
  if (s.front() == '/') s.remove_prefix(1);
  // Cut before the character check, which would refuse the letters of a domain: "2:345/6@fidonet"
  // goes on as "2:345/6".
  if (std::size_t at = s.find('@'); at != std::string_view::npos) s = s.substr(0, at);
  if (s.empty()) return false;
  for (char c : s)
    if (!(c == '-' || c == '.' || c == '/' || c == ':' || (c >= '0' && c <= '9'))) return false;
  bool colon = s.find(':') != std::string_view::npos;
  bool slash = s.find('/') != std::string_view::npos;
  if (colon) {
    if (slash) {
      addr->zone = textToInt16(wordAt(1, s, ":/."));
      addr->net = textToInt16(wordAt(2, s, ":/."));
      addr->node = textToInt16(wordAt(3, s, ":/."));
      // A missing word reads as 0, so "2:345/6" sets the point to 0 instead of keeping the old
      // one.
      addr->point = textToInt16(wordAt(4, s, ":/."));
    }
  } else if (slash) {
    addr->net = textToInt16(wordAt(1, s, "/"));
    addr->node = textToInt16(wordAt(2, s, "./"));
    addr->point = textToInt16(wordAt(3, s, "./"));
  } else if (s.front() == '.') {
    addr->point = textToInt16(s.substr(1));
  } else {
    addr->node = textToInt16(wordAt(1, s, "."));
    addr->point = textToInt16(wordAt(2, s, "."));
  }
  return true;
}

void clearAddr(platform::FidoAddr* a) { *a = platform::kZeroAddress; }

int32_t compareAddr(const platform::FidoAddr& a, const platform::FidoAddr& b) {
  // Fields compare as signed numbers, so net -1 sorts before net 0.
  const int16_t pa[] = {a.zone, a.net, a.node, a.point};
  const int16_t pb[] = {b.zone, b.net, b.node, b.point};
  for (int i = 0; i < 4; ++i) {
    if (pa[i] < pb[i]) return -1;
    if (pa[i] > pb[i]) return 1;
  }
  return 0;
}

}  // namespace msgbase
