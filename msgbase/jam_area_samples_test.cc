// Posting into copies of real JAM bases that other programs wrote
// (msgbase/testdata): the messages already there stay byte for byte, the
// new one follows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/jam_area.h"
#include "msgbase/msg_addr.h"
#include "msgbase/testing/jam_samples.h"
#include "msgbase/testing/library_env.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

using testing::JamSample;
using testing::jamSamples;

// The samples are copied into the test directory, so file() shows what is on disk and not what an
// open area holds in memory.
class JamSampleTest : public LibraryTest {
 protected:
  std::string file(const JamSample& s, const char* ext) { return dir_.read(std::string(s.base) + "." + ext); }
};

TEST_F(JamSampleTest, PostingKeepsEveryMessageThatWasThere) {
  for (const JamSample& s : jamSamples()) {
    SCOPED_TRACE(s.dir);
    testing::copyJamSample(dir_, s, std::string(s.base) + ".jdx");
    // Taken before the area is opened, because every later byte comparison is made against these
    // three strings.
    const std::string jhr = file(s, "jhr"), jdx = file(s, "jdx"), jdt = file(s, "jdt");
    // The base header alone fills 1024 bytes, so a longer file holds message headers too; the
    // substr() calls below start at that offset.
    ASSERT_GT(jhr.size(), 1024u);
    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(openAreaById(&area, "J" + path(s.base)));
    // The samples number their messages from 1 without gaps, so one value serves as the count, the
    // highest number and, plus one, the number of the new message.
    auto count = static_cast<int32_t>(s.subjects.size());
    EXPECT_EQ(area->messageCount(), count);
    EXPECT_EQ(area->highNumber(), count);
    std::vector<std::string> froms, subjects;
    for (area->seekNumber(1); area->seekFound(); area->seekNext()) {
      ASSERT_TRUE(area->readMessage()) << area->currentNumber();
      froms.push_back(area->fromName().str());
      subjects.push_back(area->subject().str());
    }
    EXPECT_EQ(froms, s.froms);
    EXPECT_EQ(subjects, s.subjects);

    ASSERT_TRUE(area->startMessage());
    EXPECT_EQ(area->currentNumber(), count + 1);
    area->setKindBits(kKindEchomail, true);
    area->setFromAddress(platform::FidoAddr{2, 5020, 1, 0}, true);
    area->setFromName(Str255("Fennick"));
    area->setToName(Str255("All"));
    area->setSubject(Str255("Weekly statistics"));
    area->body().writeLine(Str255("Files: 12"));
    ASSERT_TRUE(area->writeMessage());
    area->closeMessage();
    // Closed before the files are read back and before a second area opens the same base.
    ASSERT_TRUE(closeAreaById(&area));

    // Old bytes unchanged: only ModCounter and ActiveMsgs of the base header
    // move, the count mark takes the last 12 reserved bytes (zeros in every
    // sample), and the new message is appended after everything.
    std::string jhrNow = file(s, "jhr");
    // kOffset counts from the start of the reserved bytes, which follow 24 bytes of fixed fields.
    constexpr std::size_t kMarkAt = 24 + JamCountMark::kOffset;
    EXPECT_EQ(jhrNow.substr(0, 8), jhr.substr(0, 8));
    // Bytes 8 to 15 are left out of both comparisons: they hold the two counters that a post
    // changes.
    EXPECT_EQ(jhrNow.substr(16, kMarkAt - 16), jhr.substr(16, kMarkAt - 16));
    EXPECT_EQ(jhr.substr(kMarkAt, JamCountMark::kEncodedSize), std::string(JamCountMark::kEncodedSize, '\0'));
    JamBaseHeader now;
    ASSERT_TRUE(
        decodeJamBaseHeader(std::span<const uint8_t, JamBaseHeader::kEncodedSize>(
                                reinterpret_cast<const uint8_t*>(jhrNow.data()), JamBaseHeader::kEncodedSize),
                            &now));
    JamCountMark mark;
    ASSERT_TRUE(getJamCountMark(now, &mark));
    // The mark repeats the ModCounter it was written with, so the two must agree after a post.
    EXPECT_EQ(mark.modCounter, now.modCounter);
    EXPECT_EQ(mark.indexRecords, static_cast<uint32_t>(count + 1));
    EXPECT_EQ(jhrNow.substr(JamBaseHeader::kEncodedSize, jhr.size() - JamBaseHeader::kEncodedSize),
              jhr.substr(JamBaseHeader::kEncodedSize));
    EXPECT_EQ(file(s, "jdx").substr(0, jdx.size()), jdx);
    // One post adds one index record of 8 bytes.
    EXPECT_EQ(file(s, "jdx").size(), jdx.size() + 8);
    EXPECT_EQ(file(s, "jdt"), jdt + "Files: 12\r");

    JamArea back;
    ASSERT_TRUE(back.openArea(path(s.base)));
    EXPECT_EQ(back.messageCount(), count + 1);
    // One post raises ModCounter by exactly one; the old value is decoded from the bytes saved
    // before the post.
    EXPECT_EQ(
        back.baseHeader().modCounter, 1 + [&] {
          JamBaseHeader h;
          decodeJamBaseHeader(
              std::span<const uint8_t, 1024>(reinterpret_cast<const uint8_t*>(jhr.data()), 1024), &h);
          return h.modCounter;
        }());
    back.restorePosition(count + 1);
    ASSERT_TRUE(back.readMessage());
    EXPECT_EQ(back.subject().str(), "Weekly statistics");
    back.closeArea();
  }
}

// An index stored as "ra..jdx" does not count as the index of "ra": the open fails and must not
// make a new, empty index beside the old messages.
TEST_F(JamSampleTest, TheBaseWithItsIndexUnderAnOddNameDoesNotOpen) {
  const JamSample& ra = jamSamples()[2];
  testing::copyJamSample(dir_, ra, ra.storedIndex);
  const std::string jhr = file(ra, "jhr"), jdt = file(ra, "jdt");
  std::unique_ptr<MsgArea> area;
  EXPECT_FALSE(openAreaById(&area, "J" + path("ra")));
  // The factory hands back the area even when the open fails, so that its error can be read; it
  // still has to be closed.
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->lastError(), JamArea::kErrNoIndexFile);
  closeAreaById(&area);
  EXPECT_EQ(file(ra, "jhr"), jhr);
  EXPECT_EQ(file(ra, "jdt"), jdt);
  EXPECT_EQ(file(ra, "jlr"), "");
  EXPECT_FALSE(dir_.exists("ra.jdx"));
  EXPECT_TRUE(dir_.exists("ra..jdx"));
}

}  // namespace
}  // namespace msgbase
