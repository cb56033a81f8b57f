// FidoNet address text of the message library: zone:net/node.point in both
// directions, with an optional domain that is read and ignored.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace msgbase {

using platform::Str255;

Str255 addrText4D(const platform::FidoAddr& a);  // zone:net/node.point
Str255 addrText3D(const platform::FidoAddr& a);  // zone:net/node
Str255 addrText(const platform::FidoAddr& a);    // 4D when the point is not 0, else 3D
// Accepts zone:net/node[.point][@domain], net/node[.point], node[.point] and
// .point; parts the text does not give keep their values (see the .cc). False
// for an empty text or one with characters other than digits and "-.:/"
// (before any "@"); addr is then unchanged.
bool parseAddr(std::string_view text, platform::FidoAddr* addr);
void clearAddr(platform::FidoAddr* a);
// -1, 0 or 1, by zone, net, node, point.
int32_t compareAddr(const platform::FidoAddr& a, const platform::FidoAddr& b);

}  // namespace msgbase
