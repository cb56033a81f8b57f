// The program's own address syntax of configuration and ticket lines.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace util {

using platform::FidoAddr;

// Reads the address after the line's key word: zone:net/node[.point][@domain];
// missing parts are 0, a part that is not a number (or lies outside
// -32768..65535) is 0, the domain is dropped. Parts keep their 16 bits.
FidoAddr parseAddressValue(std::string_view line);
// As parseAddressValue, for the value alone (the text after the key word
// and its spaces, at most 255 characters are read).
FidoAddr parseAddress(std::string_view value);
// The usual form alone, zone:net/node[.point][@domain] with parts of plain
// digits (at most five to a part), read in one pass: true with the address
// parseAddress gives for it, false (nothing set) for any other text.
bool parsePlainAddress(std::string_view value, FidoAddr* addr);
// zone:net/node, then .point when point is not 0; parts unsigned decimal.
platform::Str255 addressText(const FidoAddr& addr);
// addressText written into out; answers its length (at most 23).
inline constexpr std::size_t kAddressTextRoom = 24;
std::size_t writeAddressText(const FidoAddr& addr, char (&out)[kAddressTextRoom]);

}  // namespace util
