/*
 * Checks address text in both directions and the ordering of addresses, mostly through tables of
 * cases. Parsing starts from an address of all nines, which makes a field that was left alone look
 * different from one that was set to 0.
 */
#include "msgbase/msg_addr.h"

#include <gtest/gtest.h>

#include <string>

namespace msgbase {
namespace {

// Takes plain ints and casts them, since braces would refuse to narrow a computed int to int16_t.
platform::FidoAddr addr(int zone, int net, int node, int point) {
  return platform::FidoAddr{static_cast<int16_t>(zone), static_cast<int16_t>(net), static_cast<int16_t>(node),
                            static_cast<int16_t>(point)};
}

TEST(MsgAddr, TextForms) {
  EXPECT_EQ("2:345/6", addrText(addr(2, 345, 6, 0)));
  EXPECT_EQ("2:345/6.7", addrText(addr(2, 345, 6, 7)));
  EXPECT_EQ("2:345/6.0", addrText4D(addr(2, 345, 6, 0)));
  EXPECT_EQ("2:345/6", addrText3D(addr(2, 345, 6, 7)));
  EXPECT_EQ("-1:0/-32768", addrText3D(addr(-1, 0, -32768, 0)));
}

TEST(MsgAddr, ParseKeepsWhatTheTextDoesNotGive) {
  struct Case {
    const char* text;
    bool ok;
    platform::FidoAddr want;  // starting from 9:9/9.9
  };
  // "2:345" has a colon but no slash, so it succeeds and changes nothing. "12" names a node and
  // resets the point to 0, while ".5" sets the point alone. In "2:99999/1" the net keeps its low
  // 16 bits: 99999 - 65536 = 34463, which is -31073 as int16_t.
  const Case cases[] = {
      {"2:345/6@fidonet", true, addr(2, 345, 6, 0)},
      {"2:345/6.7", true, addr(2, 345, 6, 7)},
      {"2:345/6.7@fidonet.org", true, addr(2, 345, 6, 7)},
      {"/345/6", true, addr(9, 345, 6, 0)},
      {"345/6", true, addr(9, 345, 6, 0)},
      {"345/6.1", true, addr(9, 345, 6, 1)},
      {"2:345", true, addr(9, 9, 9, 9)},
      {"12", true, addr(9, 9, 12, 0)},
      {"12.3", true, addr(9, 9, 12, 3)},
      {".5", true, addr(9, 9, 9, 5)},
      {"2::/", true, addr(2, 0, 0, 0)},
      {"2:345/6x", false, addr(9, 9, 9, 9)},
      {"", false, addr(9, 9, 9, 9)},
      {"@fidonet", false, addr(9, 9, 9, 9)},
      {"2:345/ 6", false, addr(9, 9, 9, 9)},
      {"2:99999/1", true, addr(2, static_cast<int16_t>(99999 & 0xFFFF), 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::FidoAddr a = addr(9, 9, 9, 9);
    EXPECT_EQ(c.ok, parseAddr(c.text, &a));
    // Compared for refused texts too: a false result must leave the address as it was.
    EXPECT_EQ(c.want, a);
  }
}

TEST(MsgAddr, CompareOrdersZoneNetNodePoint) {
  struct Case {
    platform::FidoAddr a, b;
    int32_t want;
  };
  // The last case, node 2 before node 10, would come out the other way if the addresses were
  // compared as text.
  const Case cases[] = {
      {addr(2, 5020, 1, 0), addr(2, 5020, 1, 0), 0},   {addr(1, 9999, 9, 9), addr(2, 0, 0, 0), -1},
      {addr(2, 5020, 1, 1), addr(2, 5020, 1, 0), 1},   {addr(2, -1, 0, 0), addr(2, 0, 0, 0), -1},  // signed
      {addr(2, 5020, 2, 0), addr(2, 5020, 10, 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(addrText4D(c.a).str() + " vs " + addrText4D(c.b).str());
    EXPECT_EQ(c.want, compareAddr(c.a, c.b));
    EXPECT_EQ(-c.want, compareAddr(c.b, c.a));
  }
  platform::FidoAddr a = addr(1, 2, 3, 4);
  clearAddr(&a);
  EXPECT_EQ(platform::kZeroAddress, a);
}

}  // namespace
}  // namespace msgbase
