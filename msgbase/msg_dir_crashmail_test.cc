// Interoperability with a real tosser: messages that this library writes
// into *.MSG directories are exported by crashmail (SCANAREA) at our node,
// tossed by a second crashmail at the downlink, and read back there.
// Skipped when crashmail is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_area.h"
#include "msgbase/msg_util.h"
#include "msgbase/msg_dir_area.h"
#include "msgbase/testing/library_env.h"
#include "platform/testing/temp_dir.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

std::string findCrashmail() {
  const char* pathVar = std::getenv("PATH");
  std::string dirs = pathVar != nullptr ? pathVar : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/crashmail";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

struct Posted {
  std::string fromName, toName, subject;
  std::string msgid;               // the MSGID kludge line as written
  std::vector<std::string> lines;  // body lines after the kludges
};

// What the downlink's tosser stored, read with this library.
struct Stored {
  std::string fromName, toName, subject, body;
  platform::FidoAddr from, to;
  bool local = false;
};

class CrashmailPeerTest : public LibraryTest {
 protected:
  void SetUp() override {
    crashmail_ = findCrashmail();
    if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed";
    for (const char* d : {"a", "a/echo", "a/net", "a/bad", "a/in", "a/out", "a/tmp", "a/pkt", "b", "b/echo",
                          "b/net", "b/bad", "b/in", "b/out", "b/tmp", "b/pkt"})
      posix().makeDir(path(d));
    // Our node 2:5020/1 feeds the echo to its downlink 2:5020/2; packets go
    // out unpacked. 1.msg is the tosser's high-water mark.
    dir_.write("a/crashmail.prefs", prefs("a", "2:5020/1.0", "2:5020/2.0"));
    dir_.write("b/crashmail.prefs", prefs("b", "2:5020/2.0", "2:5020/1.0"));
  }

  std::string prefs(const std::string& node, const std::string& aka, const std::string& link) {
    std::string d = path(node) + "/";
    return "SYSOP \"Sysop\"\n"
           "LOGFILE \"" + d + "crashmail.log\"\n"
           "LOGLEVEL 6\n"
           "DUPEFILE \"" + d + "dupes\" 200\n"
           "DUPEMODE BAD\n"
           "DEFAULTZONE 2\n"
           "INBOUND \"" + d + "in\"\n"
           "OUTBOUND \"" + d + "out\"\n"
           "TEMPDIR \"" + d + "tmp\"\n"
           "CREATEPKTDIR \"" + d + "tmp\"\n"
           "PACKETDIR \"" + d + "pkt\"\n"
           "STATSFILE \"" + d + "stats\"\n"
           "MSG_HIGHWATER\n"
           "AKA " + aka + "\n"
           "NODE " + link + " \"\" \"\" PACKNETMAIL\n"
           "ROUTE \"" + link + "\" \"" + link + "\" " + aka + "\n"
           "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + d + "net\"\n"
           "AREA \"BAD\" " + aka + " MSG \"" + d + "bad\"\n"
           "AREA \"FENNICK.TEST\" " + aka + " MSG \"" + d + "echo\"\n"
           "EXPORT " + link + "\n";
  }

  int crashmail(const std::string& node, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {crashmail_, "SETTINGS", path(node) + "/crashmail.prefs"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    int rc = platform::testing::runProgram(path(node), argv, &out, &err);
    log_ += out + err;
    return rc;
  }

  // The poster's write path: open by identifier, one message, close.
  Posted post(const std::string& id, bool netmail, platform::FidoAddr from, platform::FidoAddr to, const std::string& subject,
              std::vector<std::string> lines) {
    Posted p{"Report Robot", netmail ? "Node Two Sysop" : "All", subject, "", std::move(lines)};
    std::unique_ptr<MsgArea> area;
    EXPECT_TRUE(openAreaById(&area, id));
    if (!area) return p;
    EXPECT_TRUE(area->startMessage());
    area->setKindBits(netmail ? kKindNetmail : kKindEchomail, true);
    area->setFromAddress(from, true);
    area->setToAddress(to);
    area->setFromName(Str255(p.fromName));
    area->setToName(Str255(p.toName));
    area->setSubject(Str255(p.subject));
    area->setAttribute(kAttrLocal, true);
    if (netmail) area->setAttribute(kAttrPrivate, true);
    area->body().writeLine(Str255("\x01" "PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]"));
    for (const std::string& l : p.lines) area->body().writeLine(Str255(l));
    Str255 msgid;
    EXPECT_TRUE(area->body().findKludge(Str255("\x01" "MSGID:"), &msgid));
    p.msgid = msgid.str();
    EXPECT_TRUE(area->writeMessage());
    EXPECT_TRUE(area->closeMessage());
    EXPECT_TRUE(closeAreaById(&area));
    return p;
  }

  std::vector<Stored> readAll(const std::string& dir) {
    std::vector<Stored> out;
    MsgDirArea area;
    EXPECT_TRUE(area.openArea(path(dir)));
    for (area.seekNumber(2); area.seekFound(); area.seekNext()) {  // 1.msg: high-water mark
      if (!area.readMessage()) continue;
      Stored s;
      s.fromName = area.fromName().str();
      s.toName = area.toName().str();
      s.subject = area.subject().str();
      s.body.resize(static_cast<std::size_t>(area.body().size()));
      area.body().seek(0);
      area.body().read(s.body.data(), s.body.size());
      area.addresses(&s.from, &s.to);
      s.local = area.hasAttribute(kAttrLocal);
      out.push_back(s);
      area.closeMessage();
    }
    return out;
  }

  // How many messages from 2.msg on carry the Sent bit the tosser sets on export.
  int sentCount(const std::string& dir) {
    MsgDirArea area;
    EXPECT_TRUE(area.openArea(path(dir)));
    int sent = 0;
    for (area.seekNumber(2); area.seekFound(); area.seekNext())
      if (area.readMessageHeader() && area.hasAttribute(kAttrSent)) ++sent;
    return sent;
  }

  static void expectArrived(const Posted& p, const Stored& s) {
    EXPECT_EQ(p.fromName, s.fromName);
    EXPECT_EQ(p.toName, s.toName);
    EXPECT_EQ(p.subject, s.subject);
    EXPECT_EQ(0u, s.body.find(p.msgid + "\r")) << "MSGID kept first";
    EXPECT_NE(std::string::npos, s.body.find("\r\x01" "PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]\r"));
    std::string text;
    for (const std::string& l : p.lines) text += l + "\r";
    EXPECT_NE(std::string::npos, s.body.find("\r" + text)) << "body lines in order, CR ended";
    EXPECT_EQ(std::string::npos, s.body.find('\n')) << "no LF added";
  }

  std::string crashmail_;
  std::string log_;
};

TEST_F(CrashmailPeerTest, EchomailAndNetmailTravelToTheDownlink) {
  const platform::FidoAddr us{2, 5020, 1, 5};
  const platform::FidoAddr downlink{2, 5020, 2, 0};
  const std::vector<std::string> tail = {"", "--- Fennick", " * Origin: Test node (2:5020/1.5)"};
  auto withTail = [&](std::vector<std::string> lines) {
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  // Round one: two echomail messages into an empty echo directory, and a
  // netmail message.
  Posted e1 = post("F" + path("a/echo"), false, us, platform::FidoAddr{2, 5020, 0, 0}, "Weekly file echo report",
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
    EXPECT_NE(std::string::npos, echo[i].body.find("\r\x01" "PATH: 5020/1 2\r")) << echo[i].body;
  }
  std::vector<Stored> net = readAll("b/net");
  ASSERT_EQ(1u, net.size()) << log_;
  expectArrived(n1, net[0]);
  EXPECT_NE(std::string::npos, net[0].body.find("\r\x01" "INTL 2:5020/2 2:5020/1\r")) << net[0].body;
  EXPECT_NE(std::string::npos, net[0].body.find("\r\x01" "FMPT 5\r")) << net[0].body;
  EXPECT_EQ(us, net[0].from);
  EXPECT_EQ(downlink, net[0].to);
  EXPECT_TRUE(readAll("b/bad").empty()) << log_;
}

}  // namespace
}  // namespace msgbase
