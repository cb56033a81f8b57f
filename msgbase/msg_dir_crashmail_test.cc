// Interoperability with a real tosser: messages that this library writes
// into *.MSG directories are exported by crashmail (SCANAREA) at our node,
// tossed by a second crashmail at the downlink, and read back there.
// Skipped when crashmail is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/testing/crashmail_peer.h"

namespace msgbase {
namespace {

using testing::CrashmailPeerTest;
using testing::Posted;
using testing::Stored;

TEST_F(CrashmailPeerTest, EchomailAndNetmailTravelToTheDownlink) {
  const platform::FidoAddr us{2, 5020, 1, 5};
  const platform::FidoAddr downlink{2, 5020, 2, 0};
  // Round one: two echomail messages into an empty echo directory, and a
  // netmail message.
  Posted e1 =
      post("F" + path("a/echo"), false, us, platform::FidoAddr{2, 5020, 0, 0}, "Weekly file echo report",
           withTail({"Area          Files    Bytes", "FENNICK.TEST      3    12345"}));
  Posted e2 = post("M" + path("a/echo/"), false, us, platform::FidoAddr{2, 5020, 0, 0}, "\x8E\xE2\xE7\xF1\xE2",
                   withTail({"\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0", "second line"}));
  Posted n1 = post("F" + path("a/net"), true, us, downlink, "Netmail report", withTail({"Hello, downlink."}));
  EXPECT_TRUE(dir_.exists("a/echo/2.msg"));  // 1.msg is left to the tosser
  EXPECT_TRUE(dir_.exists("a/echo/3.msg"));
  EXPECT_FALSE(dir_.exists("a/echo/1.msg"));

  // Each scan is delivered at once: crashmail names its packets by the
  // second, and a second packet of the same second would replace the first.
  ASSERT_EQ(0, crashmail("a", {"SCANAREA", "FENNICK.TEST"})) << log_;
  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  ASSERT_EQ(0, crashmail("a", {"SCANAREA", "NETMAIL"})) << log_;
  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  EXPECT_EQ(2, sentCount("a/echo")) << log_;
  EXPECT_EQ(1, sentCount("a/net")) << log_;
  EXPECT_TRUE(dir_.exists("a/echo/1.msg")) << "the tosser's high-water mark";

  // Round two: numbering goes on after the tosser's files; only the new
  // message is exported.
  Posted e3 = post("F" + path("a/echo"), false, us, platform::FidoAddr{2, 5020, 0, 0}, "Daily file echo report",
                   withTail({"third message"}));
  EXPECT_TRUE(dir_.exists("a/echo/4.msg"));
  ASSERT_EQ(0, crashmail("a", {"SCANAREA", "FENNICK.TEST"})) << log_;
  EXPECT_EQ(3, sentCount("a/echo")) << log_;

  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  std::vector<Stored> echo = readAll("b/echo");
  ASSERT_EQ(3u, echo.size()) << log_;
  const Posted* sentEcho[] = {&e1, &e2, &e3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(sentEcho[i]->subject);
    expectArrived(*sentEcho[i], echo[i]);
    EXPECT_EQ(us, echo[i].from);
    // Echomail that went our node -> downlink, as the tosser records it.
    EXPECT_NE(std::string::npos, echo[i].body.find("\r\x01"
                                                   "PATH: 5020/1 2\r"))
        << echo[i].body;
  }
  std::vector<Stored> net = readAll("b/net");
  ASSERT_EQ(1u, net.size()) << log_;
  expectArrived(n1, net[0]);
  EXPECT_NE(std::string::npos, net[0].body.find("\r\x01"
                                                "INTL 2:5020/2 2:5020/1\r"))
      << net[0].body;
  EXPECT_NE(std::string::npos, net[0].body.find("\r\x01"
                                                "FMPT 5\r"))
      << net[0].body;
  EXPECT_EQ(us, net[0].from);
  EXPECT_EQ(downlink, net[0].to);
  EXPECT_TRUE(readAll("b/bad").empty()) << log_;
}

}  // namespace
}  // namespace msgbase
