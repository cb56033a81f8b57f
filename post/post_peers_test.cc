// Messages that the posting run composes, read by real peers: jamnntpd with
// Debian's stock character-set table serves our Russian text converted and
// dates the article in our zone, and crashmail carries the CHRS and TZUTC
// kludges through an export to the downlink (skipped without the peers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/testing/crashmail_peer.h"
#include "msgbase/testing/jam_nntp_peer.h"
#include "platform/testing/capture_console.h"
#include "post/message_composer.h"
#include "post/post_config.h"
#include "post/post_run.h"
#include "util/log_file.h"

namespace post {
namespace {

// "Файловые эхи за день", "Всего: 3 файла" in code page 866 and in KOI8-R.
const std::string kTitle866 = "\x94\xA0\xA9\xAB\xAE\xA2\xEB\xA5 \xED\xE5\xA8 \xA7\xA0 \xA4\xA5\xAD\xEC";
const std::string kTotal866 = "\x82\xE1\xA5\xA3\xAE: 3 \xE4\xA0\xA9\xAB\xA0";
const std::string kTitleKoi8 = "\xE6\xC1\xCA\xCC\xCF\xD7\xD9\xC5 \xDC\xC8\xC9 \xDA\xC1 \xC4\xC5\xCE\xD8";
const std::string kTotalKoi8 = "\xF7\xD3\xC5\xC7\xCF: 3 \xC6\xC1\xCA\xCC\xC1";

// One posting run over the fixture's disk and clock, from 2:5020/1.5: the
// result file goes into the echo that the area configuration (dialect H)
// names.
class Poster {
 public:
  Poster(platform::FileSystem& fs, platform::Clock& clock) : platform_{fs, clock, console_} {
    config_.msgFromAddr = platform::FidoAddr{2, 5020, 1, 5};
    config_.msgSubject = "Daily statistics";
  }
  bool post(const std::string& areas, std::string_view tag, const std::string& resultFile) {
    config_.areaDefineCfg = "H" + areas;
    return postResultFile(ctx_, tag, resultFile);
  }
  const std::string& log() const { return console_.output(); }
  PostConfig& config() { return config_; }

 private:
  platform::testing::CaptureConsole console_;
  platform::Platform platform_;
  util::LogFile log_{platform_};
  PostConfig config_ = initPostConfig();
  PostRun run_;
  PostContext ctx_{platform_, log_, config_, run_};
};

// The fixed clock, in a zone three hours east of UTC.
void moscowTime(platform::testing::FakeClock& clock) {
  platform::LocalTime t = platform::testing::FakeClock::at(2027, 1, 4, 10, 30, 0);
  t.utcOffsetMinutes = 180;
  clock.set(t);
}

class JamNntpPostTest : public msgbase::testing::JamNntpPeerTest {};

TEST_F(JamNntpPostTest, TheStockTableServesOurTextConvertedAndDatedInOurZone) {
  moscowTime(clock_);
  dir_.write("areas", "EchoArea R50.STAT " + path("r50stat") + " -b Jam\n");
  dir_.write("report.txt", kTitle866 + "\n" + kTotal866 + "\n");
  Poster poster(fs_, clock_);
  ASSERT_TRUE(poster.post(path("areas"), "R50.STAT", path("report.txt"))) << poster.log();
  // The same without the two kludges: what readers got before them.
  poster.config().useChrs = false;
  poster.config().useTzutc = false;
  ASSERT_TRUE(poster.post(path("areas"), "R50.STAT", path("report.txt"))) << poster.log();

  serve({{"R50.STAT", servedCopy("r50stat")}}, "/etc/jamnntpd.xlat");
  std::vector<msgbase::testing::Article> got = articles("R50.STAT");
  ASSERT_EQ(got.size(), 2u);
  const msgbase::testing::Article& a = got[0];
  EXPECT_NE(a.headers.at("Content-Type").find("charset=koi8-r"), std::string::npos)
      << a.headers.at("Content-Type");
  EXPECT_EQ(a.headers.at("Date"), "Mon, 4 Jan 2027 10:30:00 +0300");
  ASSERT_GE(a.body.size(), 2u);
  EXPECT_EQ(a.body[0], kTitleKoi8);
  EXPECT_EQ(a.body[1], kTotalKoi8);

  const msgbase::testing::Article& bare = got[1];
  EXPECT_EQ(bare.headers.at("Content-Type").find("charset=koi8-r"), std::string::npos);
  EXPECT_EQ(bare.headers.at("Date").find("+0300"), std::string::npos) << bare.headers.at("Date");
  ASSERT_FALSE(bare.body.empty());
  EXPECT_NE(bare.body[0], kTitleKoi8);
}

class CrashmailPostTest : public msgbase::testing::CrashmailPeerTest {};

TEST_F(CrashmailPostTest, TheKludgesTravelThroughAnExport) {
  moscowTime(clock_);
  dir_.write("areas", "EchoArea FENNICK.TEST " + path("a/echo") + " -b Msg\n");
  dir_.write("report.txt", kTitle866 + "\n");
  Poster poster(fs_, clock_);
  ASSERT_TRUE(poster.post(path("areas"), "FENNICK.TEST", path("report.txt"))) << poster.log();

  ASSERT_EQ(0, crashmail("a", {"SCANAREA", "FENNICK.TEST"})) << log_;
  ASSERT_EQ(0, crashmail("b", {"TOSSDIR", path("a/pkt")})) << log_;
  std::vector<msgbase::testing::Stored> echo = readAll("b/echo");
  ASSERT_EQ(echo.size(), 1u) << log_;
  const std::string& body = echo[0].body;
  EXPECT_NE(body.find("\r\x01"
                      "CHRS: CP866 2\r"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("\r\x01TZUTC: 0300\r"), std::string::npos) << body;
  EXPECT_NE(body.find("\r" + kTitle866 + "\r"), std::string::npos) << body;
  EXPECT_TRUE(readAll("b/bad").empty()) << log_;
}

}  // namespace
}  // namespace post
