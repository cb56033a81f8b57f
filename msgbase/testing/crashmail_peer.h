// The crashmail peer of the interoperability tests (tests only): two
// nodes, ours (2:5020/1) and its downlink (2:5020/2), each with its own
// crashmail configuration in the test directory; messages are posted with
// this library at ours, exported by crashmail and tossed at the downlink,
// where this library reads them back from *.MSG directories.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_area.h"
#include "msgbase/msg_dir_area.h"
#include "msgbase/msg_util.h"
#include "msgbase/testing/library_env.h"
#include "msgbase/testing/peer_programs.h"
#include "platform/testing/temp_dir.h"

namespace msgbase::testing {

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
    crashmail_ = testing::findProgram("crashmail");
    if (crashmail_.empty()) {
      if (peersRequired()) GTEST_FAIL() << "crashmail is not installed";
      GTEST_SKIP() << "crashmail is not installed";
    }
    for (const char* d : {"a", "a/echo", "a/net", "a/bad", "a/in", "a/out", "a/tmp", "a/pkt", "b", "b/echo",
                          "b/net", "b/bad", "b/in", "b/out", "b/tmp", "b/pkt", "a/jam", "b/jamecho"})
      posix().makeDir(path(d));
    // Our node 2:5020/1 feeds the echo to its downlink 2:5020/2; packets go
    // out unpacked. 1.msg is the tosser's high-water mark. FENNICK.TEST is
    // kept in *.MSG at both ends, FENNICK.JAM in JAM at ours.
    dir_.write("a/crashmail.prefs", prefs("a", "2:5020/1.0", "2:5020/2.0"));
    dir_.write("b/crashmail.prefs", prefs("b", "2:5020/2.0", "2:5020/1.0"));
  }

  std::string prefs(const std::string& node, const std::string& aka, const std::string& link) {
    std::string d = path(node) + "/";
    return "SYSOP \"Sysop\"\n"
           "LOGFILE \"" +
           d +
           "crashmail.log\"\n"
           "LOGLEVEL 6\n"
           "DUPEFILE \"" +
           d +
           "dupes\" 200\n"
           "DUPEMODE BAD\n"
           "DEFAULTZONE 2\n"
           "INBOUND \"" +
           d +
           "in\"\n"
           "OUTBOUND \"" +
           d +
           "out\"\n"
           "TEMPDIR \"" +
           d +
           "tmp\"\n"
           "CREATEPKTDIR \"" +
           d +
           "tmp\"\n"
           "PACKETDIR \"" +
           d +
           "pkt\"\n"
           "STATSFILE \"" +
           d +
           "stats\"\n"
           "MSG_HIGHWATER\n"
           "AKA " +
           aka +
           "\n"
           "NODE " +
           link +
           " \"\" \"\" PACKNETMAIL\n"
           "ROUTE \"" +
           link + "\" \"" + link + "\" " + aka +
           "\n"
           "NETMAIL \"NETMAIL\" " +
           aka + " MSG \"" + d +
           "net\"\n"
           "AREA \"BAD\" " +
           aka + " MSG \"" + d +
           "bad\"\n"
           "AREA \"FENNICK.TEST\" " +
           aka + " MSG \"" + d +
           "echo\"\n"
           "EXPORT " +
           link +
           "\n"
           // A JAM echo at our node; the downlink stores it as *.MSG.
           "AREA \"FENNICK.JAM\" " +
           aka + (node == "a" ? " JAM \"" + d + "jam/echo\"\n" : " MSG \"" + d + "jamecho\"\n") + "EXPORT " +
           link + "\n";
  }

  int crashmail(const std::string& node, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {crashmail_, "SETTINGS", path(node) + "/crashmail.prefs"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    int rc = platform::testing::runProgram(path(node), argv, &out, &err);
    log_ += out + err;
    return rc;
  }

  // Body lines followed by the tear line and origin line of our node.
  static std::vector<std::string> withTail(std::vector<std::string> lines) {
    for (const char* l : {"", "--- Fennick", " * Origin: Test node (2:5020/1.5)"}) lines.push_back(l);
    return lines;
  }

  // The poster's write path: open by identifier, one message, close. The
  // kludges given go after the PID line.
  Posted post(const std::string& id, bool netmail, platform::FidoAddr from, platform::FidoAddr to,
              const std::string& subject, std::vector<std::string> lines,
              const std::vector<std::string>& kludges = {}) {
    Posted p{"Report Robot", netmail ? "Node Two Sysop" : "All", subject, "", std::move(lines)};
    std::unique_ptr<MsgArea> area;
    EXPECT_TRUE(openAreaById(&area, id, env()));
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
    area->body().writeLine(
        Str255("\x01"
               "PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]"));
    for (const std::string& k : kludges) area->body().writeLine(Str255(k));
    for (const std::string& l : p.lines) area->body().writeLine(Str255(l));
    Str255 msgid;
    EXPECT_TRUE(area->body().findKludge(Str255("\x01"
                                               "MSGID:"),
                                        &msgid));
    p.msgid = msgid.str();
    EXPECT_TRUE(area->writeMessage());
    EXPECT_TRUE(area->closeMessage());
    EXPECT_TRUE(closeAreaById(&area));
    return p;
  }

  std::vector<Stored> readAll(const std::string& dir) {
    std::vector<Stored> out;
    MsgDirArea area(env());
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
    MsgDirArea area(env());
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
    EXPECT_NE(std::string::npos, s.body.find("\r\x01"
                                             "PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]\r"));
    std::string text;
    for (const std::string& l : p.lines) text += l + "\r";
    EXPECT_NE(std::string::npos, s.body.find("\r" + text)) << "body lines in order, CR ended";
    EXPECT_EQ(std::string::npos, s.body.find('\n')) << "no LF added";
  }

  std::string crashmail_;
  std::string log_;
};

}  // namespace msgbase::testing
