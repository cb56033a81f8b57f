#include "util/address_text.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

TEST(Address, ParseAddressValue) {
  struct Case {
    std::string line;
    FidoAddr want;
  };
  const Case cases[] = {
      {"FROM 2:463/10", {2, 463, 10, 0}},
      {"FROM 2:463/10.5@fidonet", {2, 463, 10, 5}},
      {"FROM 2:463/10@fidonet", {2, 463, 10, 0}},
      {"FROM 2:463/10@fido.net", {2, 463, 10, 0}},  // a dot in the domain is no point
      {"FROM 463/10", {0, 463, 10, 0}},
      {"FROM 10", {0, 0, 10, 0}},
      {"ADDRESS   2:5020/1042.7", {2, 5020, 1042, 7}},
      {"FROM 2:463/10 ; hub", {2, 463, 0, 0}},  // a part followed by text is 0
      {"FROM 2:463/10.5 ", {2, 463, 10, 0}},
      {"FROM x:y/z.w", {0, 0, 0, 0}},
      {"FROM 2:463/99999", {2, 463, 0, 0}},                // out of the 16-bit range
      {"FROM 2:5020/40000.65535", {2, 5020, -25536, -1}},  // unsigned parts keep their 16 bits
      {"FROM 65536:-32769/1", {0, 0, 1, 0}},
      {"FROM 2:463", {2, 0, 463, 0}},  // no "/": net 0, the rest is the node
      {"FROM .5", {0, 0, 0, 5}},
      {"FROM 2:463/10.", {2, 463, 10, 0}},
      {"FROM 1:2:3/4", {1, 0, 4, 0}},  // "2:3" is no number
      {"FROM 2:463/10.5@a.b@c", {2, 463, 10, 5}},
      {"FROM 2:463/10.5.6", {2, 463, 10, 0}},
      {"  FROM   2:463/10", {2, 463, 10, 0}},
      {"FROM -1:-2/-3.-4", {-1, -2, -3, -4}},
      // Around the one-pass reading of plain digits: what it leaves to the
      // general reading must come out the same.
      {"FROM 65535:65535/65535.65535", {-1, -1, -1, -1}},
      {"FROM 2:463/65536", {2, 463, 0, 0}},
      {"FROM 123456:1/1", {0, 1, 1, 0}},  // six digits: no number
      {"FROM 002:0463/010.0005", {2, 463, 10, 5}},
      {"FROM 2:463/10@", {2, 463, 10, 0}},
      {"FROM 2:463/10.5@", {2, 463, 10, 5}},
      {"FROM 2:463/", {2, 463, 0, 0}},
      {"FROM 2:/10", {2, 0, 10, 0}},
      {"FROM 2:463/1e", {2, 463, 0, 0}},
      {"FROM 2:463/10.5x", {2, 463, 10, 0}},
      {"FROM +2:463/10", {2, 463, 10, 0}},
      {"FROM", {0, 0, 0, 0}},  // the key alone is its own value: no number
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FidoAddr got = parseAddressValue(c.line);
    EXPECT_EQ(got.zone, c.want.zone);
    EXPECT_EQ(got.net, c.want.net);
    EXPECT_EQ(got.node, c.want.node);
    EXPECT_EQ(got.point, c.want.point);
  }
}

TEST(Address, AddressText) {
  const std::pair<FidoAddr, std::string> cases[] = {
      {{2, 463, 10, 0}, "2:463/10"},
      {{2, 463, 10, 7}, "2:463/10.7"},
      {{0, 0, 0, 0}, "0:0/0"},
      {{-1, 32767, -32768, -1}, "65535:32767/32768.65535"},  // parts are unsigned
  };
  for (const auto& [addr, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(addressText(addr).str(), text);
  }
}

TEST(Address, TextReadsBack) {
  for (const std::string text : {"2:463/10", "2:5020/1042.7", "0:0/0", "65535:32768/40000.65535"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(addressText(parseAddressValue("ADDRESS " + text)).str(), text);
  }
}

}  // namespace
}  // namespace util
