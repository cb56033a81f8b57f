// Interoperability with a real tosser that reads JAM: messages that this
// library writes into a JAM echo are exported by crashmail (SCANAREA) at our
// node, tossed into *.MSG at the downlink, and read back there. crashmail's
// own JAM writing is not used as a reference (on amd64 it writes wrong
// CRCs).
//
// crashmail's JAM code assembles every 32-bit field from signed chars, so a
// field with a byte of 0x80 or more comes out wrong; a SubfieldLen, text
// length or offset like that makes it give up on the message. The test
// therefore pads each message (a filler kludge, a filler text line) until
// every length and offset it needs is free of such bytes. Skipped when
// crashmail is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/jam_area.h"
#include "msgbase/msg_addr.h"
#include "msgbase/testing/crashmail_peer.h"

namespace msgbase {
namespace {

using testing::CrashmailPeerTest;
using testing::Posted;
using testing::Stored;

class JamCrashmailTest : public CrashmailPeerTest {
 protected:
  int scan() { return crashmail("a", {"SCANAREA", "FENNICK.JAM"}); }

  static bool readable(uint64_t v) { return v <= 0xFFFFFFFF && (v & 0x80808080u) == 0; }

  // Posts into our JAM echo, padded so that crashmail can read the message:
  // a trial post into a scratch base gives the lengths, the fillers make up
  // the difference.
  Posted postReadable(const std::string& subject, std::vector<std::string> lines) {
    const platform::FidoAddr us{2, 5020, 1, 5};
    const platform::FidoAddr all{2, 5020, 0, 0};
    const std::string trial = "scratch" + std::to_string(++trials_);
    lines.insert(lines.begin(), "");
    post("J" + path(trial), false, us, all, subject, lines,
         {"\x01"
          "FILL: "});
    JamArea scratch(env());
    EXPECT_TRUE(scratch.openArea(path(trial)));
    scratch.restorePosition(1);
    EXPECT_TRUE(scratch.readMessageHeader());
    const uint64_t subfields = scratch.messageHeader().subfieldLen, text = scratch.messageHeader().textLength;
    scratch.closeArea();
    const bool fresh = !dir_.exists("a/jam/echo.jhr");
    const uint64_t hdrAt = fresh ? 1024 : dir_.read("a/jam/echo.jhr").size();
    const uint64_t textAt = fresh ? 0 : dir_.read("a/jam/echo.jdt").size();
    // Filler kludges of at most 100 bytes each, since each subfield's own
    // length must be readable too; every line after the first adds its
    // subfield head and prefix.
    auto fillers = [](std::size_t n) {
      std::vector<std::string> out = {
          "\x01"
          "FILL: "};
      for (; n > 100; n -= 100) {
        out.back() += std::string(100, 'x');
        out.push_back(
            "\x01"
            "FILL: ");
      }
      out.back() += std::string(n, 'x');
      return out;
    };
    auto extra = [](std::size_t n) { return n + (n > 100 ? (n - 1) / 100 : 0) * (JamSubfield::kHeadSize + 6); };
    std::size_t kludgeFill = 0, textFill = 0;
    while (!readable(subfields + extra(kludgeFill)) ||
           !readable(hdrAt + JamMsgHeader::kEncodedSize + subfields + extra(kludgeFill)))
      ++kludgeFill;
    while (!readable(text + textFill) || !readable(textAt + text + textFill)) ++textFill;
    lines[0] = std::string(textFill, '-');
    return post("J" + path("a/jam/echo"), false, us, all, subject, lines, fillers(kludgeFill));
  }

  // How many messages of our JAM echo carry the Sent bit the tosser sets on
  // export.
  int sentCount() {
    JamArea area(env());
    EXPECT_TRUE(area.openArea(path("a/jam/echo")));
    int sent = 0;
    for (area.seekNumber(1); area.seekFound(); area.seekNext())
      if (area.readMessageHeader() && area.hasAttribute(kAttrSent)) ++sent;
    return sent;
  }

  int trials_ = 0;
};

TEST_F(JamCrashmailTest, EchomailFromAJamEchoReachesTheDownlink) {
  const platform::FidoAddr us{2, 5020, 1, 5};
  Posted e1 = postReadable("Weekly file echo report",
                           withTail({"Area          Files    Bytes", "FENNICK.JAM       3    12345"}));
  Posted e2 = postReadable("\x8E\xE2\xE7\xF1\xE2", withTail({"\x8F\xE0\xA8\xA2\xA5\xE2", "second line"}));
  ASSERT_EQ(0, scan()) << log_;
  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  EXPECT_EQ(2, sentCount()) << log_;

  // A message posted after the tosser rewrote the headers: only it goes out.
  Posted e3 = postReadable("Daily file echo report", withTail({"third message"}));
  ASSERT_EQ(0, scan()) << log_;
  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  EXPECT_EQ(3, sentCount()) << log_;

  std::vector<Stored> echo = readAll("b/jamecho");
  ASSERT_EQ(3u, echo.size()) << log_;
  const Posted* sent[] = {&e1, &e2, &e3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(sent[i]->subject);
    expectArrived(*sent[i], echo[i]);
    EXPECT_EQ(us, echo[i].from);
    EXPECT_NE(std::string::npos, echo[i].body.find("\r\x01"
                                                   "PATH: 5020/1 2\r"))
        << echo[i].body;
  }
  EXPECT_TRUE(readAll("b/bad").empty()) << log_;
}

}  // namespace
}  // namespace msgbase
