#include "util/address_text.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "util/text_util.h"

namespace util {

namespace {

// One part of an address as its 16 bits: parts are written unsigned
// (addressText), so 0..65535 and the signed -32768..-1 are kept; any other
// text, and a number beyond those, is 0.
int16_t addressPart(std::string_view text) {
  int64_t v = 0;
  if (!parseNumber(text, &v) || v < -32768 || v > 65535) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// The part before the first `mark` of s, and s after it. When s holds no
// mark the part is 0 and s stays.
int16_t takePart(std::string_view& s, char mark) {
  std::size_t at = s.find(mark);
  if (at == std::string_view::npos) return 0;
  int16_t n = addressPart(s.substr(0, at));
  s.remove_prefix(at + 1);
  return n;
}

}  // namespace

bool parsePlainAddress(std::string_view s, FidoAddr* addr) {
  const char* p = s.data();
  const char* const end = p + s.size();
  int16_t parts[4] = {0, 0, 0, 0};
  constexpr char kMarks[4] = {':', '/', '.', '@'};
  for (std::size_t i = 0; i < 4; ++i) {
    const char* start = p;
    const char* stop = end - p > 5 ? p + 5 : end;  // five digits at most
    int32_t v = 0;
    for (; p != stop && static_cast<unsigned char>(*p - '0') < 10; ++p) v = v * 10 + (*p - '0');
    if (p == start || v > 65535) return false;
    parts[i] = static_cast<int16_t>(static_cast<uint16_t>(v));
    if (i >= 2 && (p == end || *p == '@')) break;  // node, or node.point, done
    if (p == end || *p != kMarks[i]) return false;
    ++p;
  }
  *addr = FidoAddr{parts[0], parts[1], parts[2], parts[3]};
  return true;
}

FidoAddr parseAddressValue(std::string_view line) { return parseAddress(dropFirstWordView(line)); }

FidoAddr parseAddress(std::string_view value) {
  FidoAddr addr = platform::kZeroAddress;
  std::string_view s = value.substr(0, Str255::kMaxLen);
  if (parsePlainAddress(s, &addr)) return addr;  // both readings agree on this form
  addr.zone = takePart(s, ':');
  addr.net = takePart(s, '/');
  // The domain goes first, so that a "." inside it is not read as the point.
  s = s.substr(0, s.find('@'));
  if (s.find('.') != std::string_view::npos) {
    addr.node = takePart(s, '.');
    addr.point = addressPart(s);
  } else {
    addr.node = addressPart(s);
  }
  return addr;
}

std::size_t writeAddressText(const FidoAddr& addr, char (&out)[kAddressTextRoom]) {
  char* at = out;
  auto part = [&](int16_t v, char after) {
    at = std::to_chars(at, out + kAddressTextRoom, static_cast<uint16_t>(v)).ptr;
    if (after != '\0') *at++ = after;
  };
  part(addr.zone, ':');
  part(addr.net, '/');
  part(addr.node, addr.point != 0 ? '.' : '\0');
  if (addr.point != 0) part(addr.point, '\0');
  return static_cast<std::size_t>(at - out);
}

platform::Str255 addressText(const FidoAddr& addr) {
  char buf[kAddressTextRoom];
  return platform::Str255(std::string_view(buf, writeAddressText(addr, buf)));
}

}  // namespace util
