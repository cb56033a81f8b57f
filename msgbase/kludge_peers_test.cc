// The character-set and time-zone kludges that every posted message carries
// (CHRS: CP866 2, TZUTC: hhmm after the PID line), read by real peers:
// jamnntpd with Debian's stock character-set table serves the Russian text
// converted by them and dates the article in their zone, and crashmail
// carries them through an export of a *.MSG echo to the downlink (skipped
// without the peers). From a JAM echo the amd64 crashmail exports no FTS
// kludge subfield at all, ours or any other: it reads the subfield id 2000
// (bytes D0 07) through a signed char and no longer knows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/testing/crashmail_peer.h"
#include "msgbase/testing/jam_nntp_peer.h"

namespace msgbase {
namespace {

const std::string kChrs =
    "\x01"
    "CHRS: CP866 2";
const std::string kTzutc = "\x01TZUTC: 0300";
const std::string kPid = "\x01PID: KelpCode [3.1.LNX]";
// "Файловые эхи за день", "Всего: 3 файла" in code page 866 and in KOI8-R.
const std::string kTitle866 = "\x94\xA0\xA9\xAB\xAE\xA2\xEB\xA5 \xED\xE5\xA8 \xA7\xA0 \xA4\xA5\xAD\xEC";
const std::string kTotal866 = "\x82\xE1\xA5\xA3\xAE: 3 \xE4\xA0\xA9\xAB\xA0";
const std::string kTitleKoi8 = "\xE6\xC1\xCA\xCC\xCF\xD7\xD9\xC5 \xDC\xC8\xC9 \xDA\xC1 \xC4\xC5\xCE\xD8";
const std::string kTotalKoi8 = "\xF7\xD3\xC5\xC7\xCF: 3 \xC6\xC1\xCA\xCC\xC1";

using JamNntpKludgeTest = testing::JamNntpPeerTest;

TEST_F(JamNntpKludgeTest, TheStockTableConvertsOurTextAndDatesItInOurZone) {
  setClock(2027, 1, 4, 10, 30, 0);  // local time of the zone TZUTC names
  const testing::JamPosted report{"Sysop", "All", "Daily statistics", "", {kTitle866, kTotal866}};
  post(path("r50stat"), report, {kPid, kChrs, kTzutc});
  // The same without the two kludges: what readers got before them.
  post(path("r50stat"), report, {kPid});

  serve({{"R50.STAT", servedCopy("r50stat")}}, "/etc/jamnntpd.xlat");
  std::vector<testing::Article> got = articles("R50.STAT");
  ASSERT_EQ(got.size(), 2u);
  testing::Article& a = got[0];
  EXPECT_NE(a.headers["Content-Type"].find("charset=koi8-r"), std::string::npos) << a.headers["Content-Type"];
  EXPECT_EQ(a.headers["Date"], "Mon, 4 Jan 2027 10:30:00 +0300");
  EXPECT_EQ(a.body, (std::vector<std::string>{kTitleKoi8, kTotalKoi8}));

  testing::Article& bare = got[1];
  EXPECT_EQ(bare.headers["Content-Type"].find("charset=koi8-r"), std::string::npos)
      << bare.headers["Content-Type"];
  EXPECT_EQ(bare.headers["Date"].find("+0300"), std::string::npos) << bare.headers["Date"];
  EXPECT_NE(bare.body, a.body);
}

class CrashmailKludgeTest : public testing::CrashmailPeerTest {};

TEST_F(CrashmailKludgeTest, TheKludgesTravelThroughAnExport) {
  const platform::FidoAddr us{2, 5020, 1, 5};
  testing::Posted p = post("F" + path("a/echo"), false, us, platform::FidoAddr{2, 5020, 0, 0},
                           "Daily statistics", withTail({kTitle866}), {kChrs, kTzutc});
  ASSERT_EQ(0, crashmail("a", {"SCANAREA", "FENNICK.TEST"})) << log_;
  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  std::vector<testing::Stored> echo = readAll("b/echo");
  ASSERT_EQ(echo.size(), 1u) << log_;
  expectArrived(p, echo[0]);
  EXPECT_NE(echo[0].body.find("\r" + kChrs + "\r"), std::string::npos) << echo[0].body;
  EXPECT_NE(echo[0].body.find("\r" + kTzutc + "\r"), std::string::npos) << echo[0].body;
  EXPECT_TRUE(readAll("b/bad").empty()) << log_;
}

}  // namespace
}  // namespace msgbase
