#include "app/address.h"

#include <string>

#include "app/text_util.h"

namespace app {

namespace {

// The number before the first `mark` of s, and s after it. When s holds no
// mark the number is 0 and s stays.
int16_t takePart(std::string_view& s, char mark) {
  std::size_t at = s.find(mark);
  if (at == std::string_view::npos) return 0;
  int16_t n = numberOrZero(s.substr(0, at));
  s.remove_prefix(at + 1);
  return n;
}

}  // namespace

FidoAddr parseAddressValue(std::string_view line) {
  FidoAddr addr = msgbase::kZeroAddress;
  Str255 value = dropFirstWord(line);
  std::string_view s = value.view();
  addr.zone = takePart(s, ':');
  addr.net = takePart(s, '/');
  // The domain goes first, so that a "." inside it is not read as the point.
  s = s.substr(0, s.find('@'));
  if (s.find('.') != std::string_view::npos) {
    addr.node = takePart(s, '.');
    addr.point = numberOrZero(s);
  } else {
    addr.node = numberOrZero(s);
  }
  return addr;
}

platform::Str255 addressText(const FidoAddr& addr) {
  auto part = [](int16_t v) { return std::to_string(static_cast<uint16_t>(v)); };
  std::string text = part(addr.zone) + ":" + part(addr.net) + "/" + part(addr.node);
  if (addr.point != 0) text += "." + part(addr.point);
  return platform::Str255(text);
}

}  // namespace app
