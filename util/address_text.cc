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

FidoAddr parseAddressValue(std::string_view line) {
  FidoAddr addr = platform::kZeroAddress;
  std::string_view s = dropFirstWordView(line).substr(0, Str255::kMaxLen);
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
