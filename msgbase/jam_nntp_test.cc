// Interoperability with a real JAM reader: jamnntpd serves bases that this
// library wrote, and the articles it gives over NNTP must carry the sender,
// addressee, subject, MSGID and text we stored (skipped without jamnntpd).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/jam_area.h"
#include "msgbase/msg_addr.h"
#include "msgbase/testing/jam_kill_points.h"
#include "msgbase/testing/jam_nntp_peer.h"
#include "msgbase/testing/jam_samples.h"

namespace msgbase {
namespace {

using testing::Article;

using Posted = testing::JamPosted;

using JamNntpTest = testing::JamNntpPeerTest;

TEST_F(JamNntpTest, ServesEveryMessageAsWritten) {
  std::vector<Posted> posted;
  posted.push_back(post(path("echo"),
                        {"Report Robot",
                         "All",
                         "Weekly file echo report",
                         "",
                         {"Area          Files    Bytes", "FENNICK.TEST      3    12345", "", "--- Fennick",
                          " * Origin: Test node (2:5020/1.5)"}},
                        {"\x01PID: Fennick {v4.5.Lnx.rc} [3.1.LNX]",
                         "\x01"
                         "CHRS: IBMPC 2"}));
  posted.push_back(post(path("echo"), {"Report Robot", "Sysop", "Second", "", {"One line only"}}));
  // Subfields of more than 12288 bytes, written whole.
  std::vector<std::string> many;
  // Each line has 35 characters, as the number at its end runs from 100 to 499, so the 400 lines
  // make 14000.
  for (int i = 0; i < 400; ++i) many.push_back("SEEN-BY: 5020/1 2 3 4 5 6 7 8 9 " + std::to_string(100 + i));
  posted.push_back(post(path("echo"), {"Report Robot", "All", "Many seen-by lines", "", {"Text"}}, many));

  {
    JamArea area;
    ASSERT_TRUE(area.openArea(path("echo")));
    // The third message is the one with the SEEN-BY lines.
    area.restorePosition(3);
    ASSERT_TRUE(area.readMessageHeader());
    EXPECT_GT(area.messageHeader().subfieldLen, 12288u);
  }
  serve({{"FENNICK.TEST", servedCopy("echo")}});
  std::vector<Article> got = articles("FENNICK.TEST");
  // Must stop the test on a mismatch, because the loop uses one index for both vectors.
  ASSERT_EQ(got.size(), posted.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(posted[i].subject);
    const Article& a = got[i];
    EXPECT_EQ(a.headers.at("X-JAM-From"), posted[i].from + " <2:5020/1.5>");
    // post sets no destination; the address expected behind the addressee is the sender's own.
    EXPECT_EQ(a.headers.at("X-JAM-To"), posted[i].to + " <2:5020/1.5>");
    EXPECT_EQ(a.headers.at("Subject"), posted[i].subject);
    EXPECT_EQ(a.headers.at("X-JAM-MSGID"), posted[i].msgid);
    // Only text lines are in posted, so a kludge or SEEN-BY line that leaked into the article body
    // would fail here.
    EXPECT_EQ(a.body, posted[i].lines);
  }
  EXPECT_EQ(got[0].headers.at("X-JAM-PID"), "Fennick {v4.5.Lnx.rc} [3.1.LNX]");
  EXPECT_EQ(got[0].headers.at("X-JAM-Attributes"), "Local TypeEcho");
}

// The bases other programs wrote, each with our message appended (the RA
// base with its index under the name the format gives it): the reader
// serves the old messages and ours.
TEST_F(JamNntpTest, ServesTheRealBasesWithOurMessageAdded) {
  std::map<std::string, std::string> groups;
  std::vector<Posted> ours;
  for (const testing::JamSample& s : testing::jamSamples()) {
    testing::copyJamSample(dir_, s, std::string(s.base) + ".jdx");
    ours.push_back(post(path(s.base), {"Report Robot", "All", "Weekly statistics", "", {"Files: 12"}}));
    // Copied after post, so that the served base includes the new message.
    groups[std::string("SAMPLE.") + s.base] = servedCopy(s.base);
  }
  serve(groups);
  // Both loops walk jamSamples in the same order, so ours[i] is the message added to the current
  // sample.
  std::size_t i = 0;
  for (const testing::JamSample& s : testing::jamSamples()) {
    SCOPED_TRACE(s.dir);
    std::vector<Article> got = articles(std::string("SAMPLE.") + s.base);
    // One more than the sample's own messages. Stopping here also protects the indexing and
    // got.back() below.
    ASSERT_EQ(got.size(), s.subjects.size() + 1);
    for (std::size_t n = 0; n < s.subjects.size(); ++n) {
      EXPECT_EQ(got[n].headers["Subject"], s.subjects[n]);
      // Compares only the start, since the reader can put an address after the name, as it does
      // for our message.
      EXPECT_TRUE(got[n].headers["X-JAM-From"].starts_with(s.froms[n])) << got[n].headers["X-JAM-From"];
    }
    Article& last = got.back();
    EXPECT_EQ(last.headers["Subject"], "Weekly statistics");
    EXPECT_EQ(last.headers["X-JAM-From"], "Report Robot <2:5020/1.5>");
    EXPECT_EQ(last.headers["X-JAM-MSGID"], ours[i].msgid);
    EXPECT_EQ(last.body, (std::vector<std::string>{"Files: 12"}));
    ++i;
  }
}

// Every base that a kill at a state-changing call of an append, a creation
// or a delete left, with the next run's post in it, is served: as many
// articles as the group counts, each whole, the next run's post last.
TEST_F(JamNntpTest, BasesKilledAtEveryCallAndRunOverAreServed) {
  std::map<std::string, std::string> groups;
  for (testing::JamKillOp op : {testing::JamKillOp::kAppend, testing::JamKillOp::kCreate}) {
    for (const std::string& b : testing::killedAndRunAgain(posix(), clock_, path(""), op)) {
      const std::string name = b.substr(path("").size());
      groups["KILLED." + name] = servedCopy(name);
    }
  }
  ASSERT_GE(groups.size(), 12u);
  for (const char* n : {"k2-2", "k2-3", "k2-4"}) {
    std::string jhr = dir_.read(std::string(n) + ".jhr"), jdx = dir_.read(std::string("served-") + n + ".jdx");
    printf("%s active=%u mod=%u jhr=%zu idx=", n, (unsigned char)jhr[12], (unsigned char)jhr[8], jhr.size());
    for (size_t i = 0; i < jdx.size(); i += 4)
      printf("%02x%02x%02x%02x ", (unsigned char)jdx[i], (unsigned char)jdx[i + 1], (unsigned char)jdx[i + 2],
             (unsigned char)jdx[i + 3]);
    printf("\n");
  }
  serve(groups);
  for (const auto& [group, base] : groups) {
    SCOPED_TRACE(group);
    int count = 0, first = 0, last = 0;
    ASSERT_TRUE(client_.group(group, &count, &first, &last));
    std::vector<Article> got;
    for (int n = first; n <= last && n - first < 100; ++n) {
      Article a;
      EXPECT_TRUE(client_.article(n, &a)) << n;
      got.push_back(a);
    }
    ASSERT_EQ(static_cast<int>(got.size()), count) << dir_.read("log");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().headers["Subject"], "Next run");
    for (const Article& a : got) {
      ASSERT_FALSE(a.body.empty());
      EXPECT_TRUE(a.body.back().starts_with(" * Origin: ")) << a.headers.at("Subject");
    }
  }
}

}  // namespace
}  // namespace msgbase
