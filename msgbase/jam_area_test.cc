/*
 * Drives JamArea, and the factory that opens it by identifier, through creating, posting, reading,
 * deleting, opening damaged bases and waiting for locks, and compares the resulting files byte for
 * byte. The fixture's helpers build a base, snapshot its files as a map and put changed bytes
 * back, on disk or in memory. Derived fixtures add a file system whose calls can be made to fail
 * and a child process that holds a lock. A file system must be installed before the first base is
 * made, since the areas take it from env(). Most tests follow one path: make a base, disturb it,
 * open it again, then check the status code, the counts and the bytes.
 */
#include "msgbase/jam_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_addr.h"
#include "msgbase/env.h"
#include "msgbase/testing/jam_kill_points.h"
#include "msgbase/testing/library_env.h"
#include "platform/coding.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/mem_file_system.h"

namespace msgbase {
namespace {

using testing::JamKillOp;
using testing::killedAndRunAgain;
using testing::LibraryTest;

// The four files of a base. files() and dropBase() walk this list, so an extension left out here
// would escape the comparisons and the clean-up between rounds.
constexpr const char* kExts[] = {"jhr", "jdx", "jdt", "jlr"};
// 2002-12-21 12:00:00, the fixture clock, as stored.
constexpr uint32_t kFixtureTime = 0x3E0457C0;

// Low byte first, as JAM stores its numbers: le32(1024) gives the bytes 00 04 00 00. The loop
// shifts instead of copying memory, so the result does not depend on the byte order of the host.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// Eight bytes of head, then the data: the id in bytes 0 and 1, zeros in bytes 2 and 3, the data
// length in bytes 4 to 7. For id 2 and "Fennick" that is 02 00 00 00 07 00 00 00 and seven
// letters, 15 bytes in all, with no terminating zero.
std::string subfield(uint16_t id, std::string_view data) {
  std::string s(8, '\0');
  s[0] = static_cast<char>(id & 0xFF);
  s[1] = static_cast<char>(id >> 8);
  s.replace(4, 4, le32(static_cast<uint32_t>(data.size())));
  return s + std::string(data);
}

// What post() writes. The test tables fill it by position (kind, from, to, subject, lines,
// attributes), so a field moved or inserted here would shift their values.
struct Message {
  uint32_t kind = kKindEchomail;
  std::string from = "Fennick", to = "All", subject = "Stats";
  std::vector<std::string> lines;
  std::vector<uint32_t> attributes;
};

class JamAreaTest : public LibraryTest {
 protected:
  // Where the files are: the test directory on disk, or the in-memory file
  // system once useMemory() has put it under the library.
  void useMemory() {
    // The file system shares the fixture's clock, so time spent waiting for a lock in memory is
    // counted in the same place. Call this before makeBase(): the other helpers switch to memory
    // as soon as mem_ is set and no longer look at the disk.
    mem_ = std::make_unique<platform::testing::MemFileSystem>(&clock_);
    mem_->makeDirs("/m");
    install(*mem_);
  }
  std::string base(const std::string& name = "tics") { return mem_ ? "/m/" + name : path(name); }
  void put(const std::string& name, const std::string& bytes) {
    if (mem_) {
      mem_->setFile("/m/" + name, bytes);
    } else {
      dir_.write(name, bytes);
    }
  }
  void drop(const std::string& name) { env().fs.remove(base(name)); }
  // A file that does not exist gets no key, while an empty one gets an empty string, so comparing
  // two maps also catches files that appeared or vanished. Names are looked up in lower case only.
  std::map<std::string, std::string> files(const std::string& name = "tics") {
    std::map<std::string, std::string> out;
    for (const char* e : kExts) {
      std::string file = name + "." + e;
      if (mem_) {
        if (auto bytes = mem_->file("/m/" + file)) out[e] = *bytes;
      } else if (dir_.exists(file)) {
        out[e] = dir_.read(file);
      }
    }
    return out;
  }
  void dropBase() {
    for (const char* e : kExts) drop(std::string("tics.") + e);
  }
  // The poster's order of calls, with the lines given written as they stand.
  bool post(JamArea& area, const Message& m) {
    if (!area.startMessage()) return false;
    area.setKindBits(m.kind, true);
    area.setFromName(Str255(m.from));
    area.setToName(Str255(m.to));
    area.setSubject(Str255(m.subject));
    for (uint32_t a : m.attributes) area.setAttribute(a, true);
    for (const std::string& l : m.lines) area.body().writeTextLine(l);
    // The message is closed whether or not the write succeeded, so the area can take another one;
    // the result is kept first because closing comes in between.
    bool written = area.writeMessage();
    area.closeMessage();
    return written;
  }
  // The byte-level tests depend on these exact lines: one kludge, which becomes a subfield, and
  // one text line, which becomes the 6 bytes "Hello\r".
  Message hello() {
    Message m;
    m.lines = {"\x01MSGID: 2:5020/1 12345678", "Hello"};
    m.attributes = {kAttrLocal};
    return m;
  }
  // Deletes message n of the closed base, as another program may.
  void deleteNumber(int32_t n) {
    JamArea area(env());
    // An ASSERT in a helper leaves only the helper, not the test that called it; the failure is
    // recorded, but the test runs on.
    ASSERT_TRUE(area.openArea(base()));
    area.restorePosition(n);
    ASSERT_TRUE(area.deleteMessage());
    ASSERT_TRUE(area.closeArea());
  }
  // A base of n messages made by this library, closed.
  void makeBase(int n, const std::string& name = "tics") {
    JamArea area(env());
    // createArea() refuses a base that already has content, so tests that loop must call
    // dropBase() before the next round. With n = 0 the base has its header and no messages.
    ASSERT_TRUE(area.createArea(base(name)));
    for (int i = 0; i < n; ++i) ASSERT_TRUE(post(area, hello()));
    ASSERT_TRUE(area.closeArea());
  }

  // Null means the files are on disk; base(), put() and files() choose by this pointer.
  std::unique_ptr<platform::testing::MemFileSystem> mem_;
};

TEST_F(JamAreaTest, CreateMakesDirectoryAndFourLowerCaseFiles) {
  JamArea area(env());
  // The directories fido and jam do not exist yet, and creation has to make them. The path kept by
  // the area ends in a dot, ready for an extension.
  ASSERT_TRUE(area.createArea(path("fido/jam/tics")));
  EXPECT_TRUE(area.isOpen());
  EXPECT_EQ(area.areaPath().str(), path("fido/jam/tics."));
  std::map<std::string, std::string> f = files("fido/jam/tics");
  ASSERT_EQ(f.size(), 4u);
  // The 24 fixed bytes: signature, creation time, ModCounter, ActiveMsgs, password CRC and
  // BaseMsgNum, here 1. The signature needs its explicit length because the zero byte would
  // otherwise end the string. With 980 zeros and the 20-byte mark this makes 24 + 980 + 20 = 1024.
  std::string head =
      std::string("JAM\0", 4) + le32(kFixtureTime) + le32(0) + le32(0) + le32(0xFFFFFFFF) + le32(1);
  // The count mark closes the reserved bytes: over 0 records, modCounter 0.
  EXPECT_EQ(f["jhr"], head + std::string(980, '\0') + "CNT\x01" + le32(0) + le32(0) + le32(0) + le32(0));
  EXPECT_EQ(f["jdx"], "");
  EXPECT_EQ(f["jdt"], "");
  EXPECT_EQ(f["jlr"], "");
  EXPECT_EQ(area.highNumber(), 0);
  EXPECT_EQ(area.messageCount(), 0);
}

TEST_F(JamAreaTest, FirstAndSecondMessageBytes) {
  JamArea area(env());
  ASSERT_TRUE(area.createArea(base()));
  ASSERT_TRUE(post(area, hello()));
  // Six subfields with 52 bytes of data and 6 * 8 bytes of heads, 100 bytes together. The message
  // is echomail, so the destination address (id 1) repeats the origin address (id 0).
  std::string subfields = subfield(2, "Fennick") + subfield(0, "2:5020/1.0") + subfield(3, "All") +
                          subfield(1, "2:5020/1.0") + subfield(6, "Stats") + subfield(4, "2:5020/1 12345678");
  // The fixed header in file order. Of the last words, 1 is the message number, 0x01000001 joins
  // the echomail type bit with the local bit, and 0 and 6 are the offset and length of "Hello\r"
  // in the text file.
  std::string header = std::string("JAM\0\x01\0\0\0", 8) + le32(static_cast<uint32_t>(subfields.size())) +
                       le32(0) + le32(0x16E9EA31) + le32(0xFFFFFFFF) + le32(0) + le32(0) + le32(0) +
                       le32(kFixtureTime) + le32(0) + le32(kFixtureTime) + le32(1) + le32(0x01000001) +
                       le32(0) + le32(0) + le32(6) + le32(0xFFFFFFFF) + le32(0);
  ASSERT_EQ(header.size(), 76u);
  // The counts are on disk after the message, before any close.
  std::map<std::string, std::string> f = files();
  EXPECT_EQ(f["jhr"].substr(8, 8), le32(1) + le32(1));  // ModCounter, ActiveMsgs
  EXPECT_EQ(f["jhr"].substr(1024), header + subfields);
  // An index record is a CRC of the recipient's name followed by the offset of the message header;
  // the first message starts right behind the base header, at 1024.
  EXPECT_EQ(f["jdx"], le32(0xC4E78E22) + le32(1024));
  EXPECT_EQ(f["jdt"], "Hello\r");

  Message second = hello();
  second.to = "Sysop";
  second.lines = {"\x01MSGID: 2:5020/1 12345679", "Second", "line"};
  ASSERT_TRUE(post(area, second));
  ASSERT_TRUE(area.closeArea());
  f = files();
  // The second header follows the first message without padding: 1024 + 76 + 100 = 1200.
  std::size_t at = 1024 + header.size() + subfields.size();
  EXPECT_EQ(f["jdx"].substr(8), le32(0x754FADB6) + le32(static_cast<uint32_t>(at)));
  EXPECT_EQ(f["jdt"], "Hello\rSecond\rline\r");
  EXPECT_EQ(f["jhr"].substr(8, 8), le32(2) + le32(2));
  JamMsgHeader h;
  // The span points into the string held by f, so f must not be assigned again while it is in use.
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(f["jhr"].data()), f["jhr"].size());
  ASSERT_TRUE(decodeJamMsgHeader(bytes.subspan(at).first<JamMsgHeader::kEncodedSize>(), &h));
  EXPECT_EQ(h.messageNumber, 2u);
  // The first text takes bytes 0 to 5, so the second starts at 6; "Second\rline\r" is 7 + 5 = 12
  // bytes long.
  EXPECT_EQ(h.textOffset, 6u);
  EXPECT_EQ(h.textLength, 12u);
  EXPECT_EQ(f["jhr"].size(), at + 76 + h.subfieldLen);
}

TEST_F(JamAreaTest, SubfieldsFromNamesAddressesAndKludges) {
  // The literals in the table are split after "\x01" where the next letter is a hex digit, as in
  // FMPT, FLAGS and CHRS; unsplit, that letter would be read as part of the escape.
  struct Case {
    const char* name;
    Message m;
    // Expected order: names, addresses and subject first, then the kludges as they stood in the
    // body. In the netmail case the destination is joined from INTL 2:50/9 and TOPT 7 into
    // 2:50/9.7, and an empty subject gives no subfield 6. In the last case both file attributes
    // repeat the subject, as ids 9 and 11, and CHRS keeps its own name in the data because it goes
    // under the general kludge id 2000.
    std::vector<JamSubfield> want;
    // What is left for the text file once each kludge, SEEN-BY and PATH line has moved into a
    // subfield.
    std::string text;
    uint32_t typeBit;
  } cases[] = {
      {"echomail with only a MSGID: DADDRESS repeats OADDRESS",
       {kKindEchomail, "Me", "All", "Subj", {"\x01MSGID: 2:50/3.4 0000abcd", "Text"}, {}},
       {{2, 0, "Me"},
        {0, 0, "2:50/3.4"},
        {3, 0, "All"},
        {1, 0, "2:50/3.4"},
        {6, 0, "Subj"},
        {4, 0, "2:50/3.4 0000abcd"}},
       "Text\r",
       kJamAttrTypeEcho},
      {"netmail: INTL, FMPT and TOPT dropped, their addresses kept",
       {kKindNetmail,
        "Me",
        "You",
        "",
        {"\x01INTL 2:50/9 2:50/3",
         "\x01"
         "FMPT 4",
         "\x01TOPT 7", "\x01MSGID: 2:50/3.4 0000abcd", "Hi"},
        {}},
       {{2, 0, "Me"}, {0, 0, "2:50/3.4"}, {3, 0, "You"}, {1, 0, "2:50/9.7"}, {4, 0, "2:50/3.4 0000abcd"}},
       "Hi\r",
       kJamAttrTypeNet},
      {"every kludge of the table, in body order",
       {kKindLocal,
        "Me",
        "All",
        "Files",
        {"\x01REPLY: 2:50/1 11111111", "\x01PID: Fennick",
         "\x01"
         "FLAGS: DIR",
         "\x01Via 2:50/1 @20021221",
         "\x01"
         "CHRS: CP866 2",
         "Body", "SEEN-BY: 50/1 2", "\x01PATH: 50/1"},
        {kAttrFileAttached, kAttrFileRequest}},
       {{2, 0, "Me"},
        {0, 0, "0:0/0.0"},
        {3, 0, "All"},
        {1, 0, "0:0/0.0"},
        {6, 0, "Files"},
        {9, 0, "Files"},
        {11, 0, "Files"},
        {5, 0, "2:50/1 11111111"},
        {7, 0, "Fennick"},
        {2003, 0, "DIR"},
        {8, 0, "2:50/1 @20021221"},
        {2000, 0, "CHRS: CP866 2"},
        {2001, 0, "50/1 2"},
        {2002, 0, "50/1"}},
       "Body\r",
       kJamAttrTypeLocal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JamArea area(env());
    ASSERT_TRUE(area.createArea(base()));
    ASSERT_TRUE(post(area, c.m));
    EXPECT_EQ(area.subfields(), c.want);
    // Masking all three type bits checks that exactly the wanted one is set and the other two are
    // clear.
    EXPECT_EQ(area.messageHeader().attribute & (kJamAttrTypeEcho | kJamAttrTypeNet | kJamAttrTypeLocal),
              c.typeBit);
    // The CRC covers the id alone, without the "REPLY: " before it. The kludge is looked for in
    // the first line only, so a new case must have at least one line and put REPLY first.
    uint32_t replyCrc = c.m.lines[0].starts_with("\x01REPLY") ? jamCrc("2:50/1 11111111") : kJamNoCrc;
    EXPECT_EQ(area.messageHeader().replyCrc, replyCrc);
    ASSERT_TRUE(area.closeArea());
    EXPECT_EQ(dir_.read("tics.jdt"), c.text);
    dropBase();
  }
}

TEST_F(JamAreaTest, SubfieldsBeyondTwelveKilobytesAreWrittenWhole) {
  Message m = hello();
  // Each line becomes its own subfield of 8 + 26 bytes plus one to three digits. The 600 of them
  // take 22,090 bytes, and with the 100 bytes of hello() that is well past 12,288.
  for (int i = 0; i < 600; ++i) m.lines.push_back("SEEN-BY: 5020/1 2 3 4 5 6 7 8 9 10 " + std::to_string(i));
  JamArea area(env());
  ASSERT_TRUE(area.createArea(base()));
  ASSERT_TRUE(post(area, m));
  EXPECT_GT(area.messageHeader().subfieldLen, 12288u);
  ASSERT_TRUE(area.closeArea());
  std::string jhr = dir_.read("tics.jhr");
  // The area keeps the header of its last message after closeArea(), so the length can still be
  // asked for here.
  EXPECT_EQ(jhr.size(), 1024 + 76 + area.messageHeader().subfieldLen);

  JamArea back(env());
  ASSERT_TRUE(back.openArea(base()));
  back.restorePosition(1);
  ASSERT_TRUE(back.readMessage());
  std::size_t seenBy = 0;
  for (const JamSubfield& s : back.subfields()) seenBy += s.loId == kJamSfSeenBy2D;
  EXPECT_EQ(seenBy, 600u);
  // The last entry shows that the tail was read back in order, not merely that the number of
  // subfields is right.
  EXPECT_EQ(back.subfields().back().data, "5020/1 2 3 4 5 6 7 8 9 10 599");
}

TEST_F(JamAreaTest, ReadSideGivesBackWhatWasWritten) {
  JamArea area(env());
  ASSERT_TRUE(area.createArea(base()));
  Message m = hello();
  m.lines = {"\x01MSGID: 2:5020/1 12345678",
             "\x01"
             "CHRS: CP866 2",
             "Line one", "", "Line three"};
  m.attributes = {kAttrPrivate, kAttrLocal};
  ASSERT_TRUE(post(area, m));
  ASSERT_TRUE(post(area, hello()));
  EXPECT_EQ(area.highNumber(), 2);
  EXPECT_TRUE(area.messageExists(1));
  EXPECT_TRUE(area.messageExists(2));
  EXPECT_FALSE(area.messageExists(0));
  EXPECT_FALSE(area.messageExists(3));

  // seekNumber() only positions; nothing is available from the message until readMessage() has
  // run.
  area.seekNumber(1);
  ASSERT_EQ(area.currentNumber(), 1);
  ASSERT_TRUE(area.readMessage());
  EXPECT_EQ(area.fromName().str(), "Fennick");
  EXPECT_EQ(area.toName().str(), "All");
  EXPECT_EQ(area.subject().str(), "Stats");
  EXPECT_TRUE(area.hasAttribute(kAttrPrivate));
  EXPECT_FALSE(area.hasAttribute(kAttrCrash));
  MsgDateTime d;
  area.dateWritten(&d);
  EXPECT_EQ(d, testing::dateTime(2002, 12, 21, 12, 0, 0));
  platform::FidoAddr from;
  area.fromAddress(&from);
  EXPECT_EQ(addrText(from).str(), "2:5020/1");
  std::vector<std::string> lines;
  std::string line;
  // Back to the start, so that the loop collects the whole body whatever was read before.
  area.body().seek(0);
  while (!area.body().atEnd()) {
    area.body().readTextLine(&line, 256);
    lines.push_back(line);
  }
  // The kludges were stored as subfields, yet they come back as lines ahead of the text, and the
  // empty line in the middle survives.
  EXPECT_EQ(lines, (std::vector<std::string>{"\x01MSGID: 2:5020/1 12345678",
                                             "\x01"
                                             "CHRS: CP866 2",
                                             "Line one", "", "Line three"}));
  ASSERT_TRUE(area.readMessageHeader());
  // "\x01MSGID: 2:5020/1 12345678" is 25 bytes and "\x01CHRS: CP866 2" is 14; each ends in one
  // more byte, so 26 + 15 = 41.
  EXPECT_EQ(area.body().size(), 41);  // the two kludge lines only

  // Deleting: index record and header marked, count lowered, number kept.
  area.restorePosition(1);
  ASSERT_TRUE(area.deleteMessage());
  // A delete leaves the area on no message, which is number 0, so a caller must seek again before
  // reading.
  EXPECT_EQ(area.currentNumber(), 0);
  EXPECT_FALSE(area.messageExists(1));
  EXPECT_EQ(area.messageCount(), 1);
  EXPECT_EQ(area.highNumber(), 2);
  // A seek to a deleted number moves on to the next message that exists, here 2, while
  // restorePosition() below takes the number as given and leaves it to the read to fail.
  area.seekNumber(1);
  EXPECT_EQ(area.currentNumber(), 2);
  area.restorePosition(1);
  EXPECT_FALSE(area.readMessage());
  EXPECT_EQ(area.status().code, kJamErrNotInBase);
  ASSERT_TRUE(area.closeArea());
  // Both halves of a deleted index record are set to 0xFFFFFFFF; the record stays in place, so
  // later messages keep their numbers.
  EXPECT_EQ(dir_.read("tics.jdx").substr(0, 8), std::string(8, '\xFF'));
}

TEST_F(JamAreaTest, WalksStayWithinTheIndex) {
  makeBase(3);
  std::string jhr = dir_.read("tics.jhr");
  // A message number is BaseMsgNum plus the position of its index record, so three records now
  // stand for 2000000000 to 2000000002.
  jhr.replace(20, 4, le32(2000000000));  // BaseMsgNum
  dir_.write("tics.jhr", jhr);
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  EXPECT_EQ(area.highNumber(), 2000000002);
  area.seekNumber(1);
  EXPECT_EQ(area.currentNumber(), 2000000000);
  area.seekNext();
  area.seekNext();
  EXPECT_EQ(area.currentNumber(), 2000000002);
  area.seekNext();
  EXPECT_EQ(area.currentNumber(), 0);
  // From far beyond either end a walk lands on the nearest record: INT32_MAX steps back to the
  // last one, just as the seek to 1 above found the first. Stepping off an end gives 0.
  area.restorePosition(INT32_MAX);
  area.seekPrev();
  EXPECT_EQ(area.currentNumber(), 2000000002);
  area.restorePosition(2000000000);
  area.seekPrev();
  EXPECT_EQ(area.currentNumber(), 0);
  // The next message takes the number after the index.
  ASSERT_TRUE(post(area, hello()));
  EXPECT_EQ(area.messageHeader().messageNumber, 2000000003u);
}

TEST_F(JamAreaTest, LastReadRecords) {
  makeBase(0);
  // One record of four 32-bit words. The user is found by the second word, here 1, and the last
  // two words are both 4.
  dir_.write("tics.jlr", std::string("\xFD\x2B\x43\xC6\x01\0\0\0\x04\0\0\0\x04\0\0\0", 16));
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  EXPECT_EQ(area.lastRead(1), 4);
  EXPECT_EQ(area.lastRead(7), 0);
  area.setLastRead(1, 9);
  // User 1's record is changed in place with its first word kept, and both read marks become 9.
  // User 7 has no record, so one is appended with 7 in the first two words and 3 in the last two.
  area.setLastRead(7, 3);
  EXPECT_EQ(area.lastRead(1), 9);
  EXPECT_EQ(area.lastRead(7), 3);
  ASSERT_TRUE(area.closeArea());
  EXPECT_EQ(dir_.read("tics.jlr"), std::string("\xFD\x2B\x43\xC6\x01\0\0\0\x09\0\0\0\x09\0\0\0", 16) + le32(7) +
                                       le32(7) + le32(3) + le32(3));
}

TEST_F(JamAreaTest, MissingFilesFailWithTheirCodeAndChangeNothing) {
  struct Case {
    const char* missing;
    int32_t code;
  } cases[] = {{"jhr", kJamErrNoHeaderFile}, {"jdx", kJamErrNoIndexFile}, {"jdt", kJamErrNoTextFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    makeBase(2);
    std::remove(path(std::string("tics.") + c.missing).c_str());
    // Taken after the removal, so that the later comparison also proves the absent file was not
    // made anew.
    std::map<std::string, std::string> before = files();
    std::unique_ptr<MsgArea> area;
    EXPECT_FALSE(openAreaById(&area, "J" + base(), env()));
    // openAreaById() leaves an area behind on failure too; its status carries the code, and it has
    // to be closed like an open one.
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->status().code, c.code);
    EXPECT_FALSE(area->isOpen());
    closeAreaById(&area);
    EXPECT_EQ(files(), before);
    dropBase();
  }
}

TEST_F(JamAreaTest, MissingLastReadFileIsMadeEmpty) {
  makeBase(1);
  std::remove(path("tics.jlr").c_str());
  std::unique_ptr<MsgArea> area;
  ASSERT_TRUE(openAreaById(&area, "J" + base(), env()));
  EXPECT_EQ(area->messageCount(), 1);
  closeAreaById(&area);
  // The last-read file is the one part of a base whose absence does not stop the open, as no
  // message depends on it.
  EXPECT_EQ(dir_.read("tics.jlr"), "");
}

TEST_F(JamAreaTest, ExistingFilesAreFoundWhateverTheCaseOfTheirExtension) {
  makeBase(1);
  for (const char* e : kExts) {
    std::string upper(e);
    for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    ASSERT_EQ(0, ::rename(path(std::string("tics.") + e).c_str(), path("tics." + upper).c_str()));
  }
  std::unique_ptr<MsgArea> area;
  ASSERT_TRUE(openAreaById(&area, "J" + base(), env()));
  ASSERT_TRUE(area->startMessage());
  area->body().writeLine(Str255("Hi"));
  ASSERT_TRUE(area->writeMessage());
  EXPECT_EQ(area->currentNumber(), 2);
  closeAreaById(&area);
  // files() sees lower-case names only, so an empty map means the post went into the renamed
  // files.
  EXPECT_EQ(files(), (std::map<std::string, std::string>{}));  // no second set
  EXPECT_EQ(dir_.read("tics.JDT"), "Hello\rHi\r");
}

TEST_F(JamAreaTest, NumbersFollowTheIndexAndOnlyWrittenMessagesCount) {
  // Another program deleted message 2 of 3 without packing: three records,
  // two active.
  makeBase(3);
  deleteNumber(2);
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  EXPECT_EQ(area.messageCount(), 2);
  EXPECT_EQ(area.highNumber(), 3);
  // A started message that is never written counts nowhere.
  ASSERT_TRUE(area.startMessage());
  // The number comes from the three index records, not from the two active messages; counting
  // active ones would give 3, which is taken.
  EXPECT_EQ(area.currentNumber(), 4);
  area.closeMessage();
  EXPECT_EQ(area.messageCount(), 2);
  ASSERT_TRUE(post(area, hello()));
  EXPECT_EQ(area.messageHeader().messageNumber, 4u);
  EXPECT_EQ(area.messageCount(), 3);
  EXPECT_EQ(area.highNumber(), 4);
  ASSERT_TRUE(area.closeArea());
  EXPECT_EQ(dir_.read("tics.jdx").size(), 32u);
  // ModCounter goes up with each post and each delete: 3 posts, 1 delete and 1 post make 5.
  // ActiveMsgs is 3 - 1 + 1 = 3.
  EXPECT_EQ(dir_.read("tics.jhr").substr(8, 8), le32(5) + le32(3));
}

TEST_F(JamAreaTest, NothingIsCreatedOverABaseWithAnyFile) {
  dir_.write("tics.jlr", "keep");
  std::unique_ptr<MsgArea> area;
  EXPECT_FALSE(openAreaById(&area, "J" + base(), env()));
  // One leftover file with content makes this a broken base, not a new one, so the factory reports
  // the absent header file instead of creating the base.
  EXPECT_EQ(area->status().code, kJamErrNoHeaderFile);
  closeAreaById(&area);
  JamArea direct(env());
  EXPECT_FALSE(direct.createArea(base()));
  EXPECT_EQ(direct.status().code, kJamErrBaseExists);
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"jlr", "keep"}}));
  // And an identifier without a path names no base.
  EXPECT_FALSE(openAreaById(&area, "j", env()));
  closeAreaById(&area);
}

// A creation that a kill cut short, before the base header was written,
// leaves only empty files: that base holds nothing and is made anew (else
// every later post into the echo would fail). One non-empty file keeps it.
TEST_F(JamAreaTest, ABaseOfEmptyFilesIsMadeAnew) {
  // Creation can stop after any number of files, so the first, a partial set and the full set are
  // all tried.
  const std::vector<std::vector<std::string>> leftovers = {
      {"jhr"}, {"jhr", "jdx"}, {"jhr", "jdx", "jdt", "jlr"}};
  for (const auto& left : leftovers) {
    SCOPED_TRACE(left.size());
    for (const std::string& ext : left) dir_.write("tics." + ext, "");
    std::unique_ptr<MsgArea> area;
    ASSERT_TRUE(openAreaById(&area, "J" + base(), env()));
    EXPECT_EQ(area->messageCount(), 0);
    ASSERT_TRUE(closeAreaById(&area));
    EXPECT_EQ(dir_.read("tics.jhr").size(), JamBaseHeader::kEncodedSize);
    dropBase();
  }
  dir_.write("tics.jhr", "");
  // With text present the empty header file must stay empty: a fresh header would declare a base
  // of no messages over existing text.
  dir_.write("tics.jdt", "text");
  std::unique_ptr<MsgArea> area;
  EXPECT_FALSE(openAreaById(&area, "J" + base(), env()));
  closeAreaById(&area);
  EXPECT_EQ(dir_.read("tics.jdt"), "text");
  EXPECT_EQ(dir_.read("tics.jhr"), "");
}

// An append killed after its index record and before its base header:
// the next open counts the message and says so, once. What other writers
// legitimately leave is never taken for it: a change of theirs (modCounter
// raised) and deleted messages (more records than ActiveMsgs).
TEST_F(JamAreaTest, AnAppendKilledBeforeItsBaseHeaderIsCountedOnTheNextOpen) {
  struct Case {
    const char* name;
    // Edits the saved base header before it is put back. The repair relies on a mark that is
    // present and agrees with the header's ModCounter, so raising that counter to 77 or
    // overwriting the start of the mark must each prevent it.
    void (*change)(std::string& baseHeader);  // of the header before the third post
    int32_t counted;
  } cases[] = {
      {"killed before the base header", [](std::string&) {}, 3},
      {"another writer's change since", [](std::string& h) { h.replace(8, 4, le32(77)); }, 2},
      {"another writer's bytes where the mark goes",
       [](std::string& h) { h.replace(24 + JamCountMark::kOffset, 4, "ABCD"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBase(2);
    // The header as of two messages: ActiveMsgs 2 and a mark made over 2 records.
    std::string killed = files()["jhr"].substr(0, JamBaseHeader::kEncodedSize);
    c.change(killed);
    {
      JamArea area(env());
      ASSERT_TRUE(area.openArea(base()));
      ASSERT_TRUE(post(area, hello()));
      ASSERT_TRUE(area.closeArea());
    }
    std::string jhr = files()["jhr"];
    // The old header goes over the new one while the third message, its text and its index record
    // remain, just as if the append had stopped before its last write. The index now has 3 records
    // against a mark of 2.
    put("tics.jhr", jhr.replace(0, killed.size(), killed));
    JamArea area(env());
    ASSERT_TRUE(area.openArea(base()));
    EXPECT_EQ(area.messageCount(), c.counted);
    // A note must appear exactly when the third message was counted, so a silent repair fails here
    // as much as a false report.
    EXPECT_EQ(area.repairNote().empty(), c.counted == 2) << area.repairNote();
    ASSERT_TRUE(area.closeArea());
    // The first open wrote the corrected header, so the second finds nothing to mend and the
    // earlier note is gone from the same object.
    ASSERT_TRUE(area.openArea(base()));
    EXPECT_EQ(area.messageCount(), c.counted);
    EXPECT_EQ(area.repairNote(), "");
    ASSERT_TRUE(area.closeArea());
    dropBase();
  }
  // A deleted message leaves more records than ActiveMsgs: nothing to mend.
  makeBase(3);
  // The delete lowers ActiveMsgs to 2 but leaves 3 records; the difference alone must not be taken
  // for a killed append.
  deleteNumber(3);
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  EXPECT_EQ(area.messageCount(), 2);
  EXPECT_EQ(area.repairNote(), "");
}

// A kill before every state-changing call of an append, a creation and a
// delete leaves a base that the next run opens and posts into, and whose
// every message our reader reads whole, counted as the index names them:
// the next open counts a killed append's message and finishes a killed
// delete.
TEST_F(JamAreaTest, AKillAtEveryCallLeavesABaseTheNextRunMends) {
  for (JamKillOp op : {JamKillOp::kAppend, JamKillOp::kCreate, JamKillOp::kDelete}) {
    SCOPED_TRACE(static_cast<int>(op));
    const std::vector<std::string> bases = killedAndRunAgain(env(), path(""), op);
    // Without a lower bound an empty list would let the loop below pass without checking anything.
    EXPECT_GE(bases.size(), 4u);
    for (const std::string& b : bases) {
      SCOPED_TRACE(b);
      JamArea area(env());
      ASSERT_TRUE(area.openArea(b));
      EXPECT_EQ(area.repairNote(), "");  // the next run mended what there was
      int32_t named = 0;
      for (int32_t n = 1; n <= area.highNumber(); ++n) {
        // Deleted numbers are skipped, so named ends up as the number of messages the index still
        // points to, to be compared with ActiveMsgs.
        if (!area.messageExists(n)) continue;
        ++named;
        area.seekNumber(n);
        ASSERT_TRUE(area.readMessage()) << n;
        std::string line, last;
        while (!area.body().atEnd()) {
          area.body().readTextLine(&line, 256);
          // Keeps the last line that is neither empty nor a kludge. It has to be the origin line,
          // which closes the text, so a message whose end was lost is noticed.
          if (!line.empty() && line[0] != '\x01') last = line;
        }
        area.closeMessage();
        EXPECT_EQ(last.substr(0, 10), " * Origin:") << n;
      }
      // The area still holds the subject of the last message walked, which has to be the one
      // posted by the run after the kill.
      EXPECT_EQ(area.subject().str(), "Next run");
      EXPECT_EQ(area.messageCount(), named);
      ASSERT_TRUE(area.closeArea());
    }
  }
}

// Puts a file system that can fail on demand over the real one. Until a failure is armed the calls
// go through, so makeBase() works as usual.
class JamFaultTest : public JamAreaTest {
 protected:
  JamFaultTest() : faulty_(posix()) { install(faulty_); }
  platform::testing::FaultyFileSystem faulty_;
};

TEST_F(JamFaultTest, FailedWritesAnswerFalseAndLeaveTheBaseAsItWas) {
  makeBase(1);
  std::map<std::string, std::string> before = files();
  // writeMessage writes the text, the header, the index record and the
  // base header; a failure of any leaves the files as they were.
  for (int nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    JamArea area(env());
    ASSERT_TRUE(area.openArea(base()));
    ASSERT_TRUE(area.startMessage());
    area.body().writeLine(Str255("lost"));
    // Armed only after the base is open and the message started, so the failure falls within
    // writeMessage(): 1 hits the text, 2 the header, 3 the index record, 4 the base header.
    faulty_.failWrite(nth, ENOSPC);
    EXPECT_FALSE(area.writeMessage());
    EXPECT_EQ(area.status().code, kJamErrWriteFailed);
    EXPECT_EQ(area.messageCount(), 1);
    // Compared while the area is still open: the undoing has to happen inside writeMessage() and
    // not wait for the close.
    EXPECT_EQ(files(), before);
    faulty_.failWrite(0, 0);
    // The same area must go on working after the failure, and the lost message must not have used
    // up number 2.
    ASSERT_TRUE(post(area, hello()));
    EXPECT_EQ(area.currentNumber(), 2);
    ASSERT_TRUE(area.closeArea());
    JamArea reopened(env());
    ASSERT_TRUE(reopened.openArea(base()));
    EXPECT_EQ(reopened.messageCount(), 2);
    reopened.closeArea();
    // Puts back the three files that the good post changed, so that each round starts from one
    // message.
    dir_.write("tics.jhr", before["jhr"]);
    dir_.write("tics.jdx", before["jdx"]);
    dir_.write("tics.jdt", before["jdt"]);
  }
}

// The close writes the base header when the file does not hold it, which
// a failed write leaves so: it answers false when the header does not reach
// the file then either. A close that owes nothing writes nothing.
TEST_F(JamFaultTest, CloseAnswersFalseWhenTheBaseHeaderIsNotWritten) {
  using platform::testing::FsOp;
  makeBase(1);
  const std::map<std::string, std::string> before = files();
  {
    JamArea area(env());
    ASSERT_TRUE(area.openArea(base()));
    // Opening may have made calls of its own; from here the count covers the close alone.
    faulty_.resetCounts();
    EXPECT_TRUE(area.closeArea());
    EXPECT_EQ(faulty_.calls(FsOp::kWrite), 0);
  }
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  ASSERT_TRUE(area.startMessage());
  area.body().writeLine(Str255("lost"));
  faulty_.failCall(FsOp::kWrite, 4, EIO, true);  // the message's base header, and every write after it
  EXPECT_FALSE(area.writeMessage());
  // Remembered because the failed writeMessage() may itself have tried further writes; the close
  // must add exactly one, its own attempt at the base header.
  const int writes = faulty_.calls(FsOp::kWrite);
  EXPECT_FALSE(area.closeArea());
  EXPECT_EQ(faulty_.calls(FsOp::kWrite), writes + 1);
  EXPECT_EQ(area.status().code, kJamErrWriteFailed);
  EXPECT_FALSE(area.isOpen());
  faulty_.heal();
  // Every write since the fourth has failed, so the files can match only if the undoing got by
  // without a successful write.
  EXPECT_EQ(files(), before);
}

TEST_F(JamFaultTest, CloseAnswersFalseWhenAFileDoesNotClose) {
  makeBase(1);
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  ASSERT_TRUE(post(area, hello()));
  // All bytes of the post were accepted, yet an error on close can still mean lost data, so the
  // area reports it as a failed write.
  faulty_.failCall(platform::testing::FsOp::kClose, 3, EIO);
  EXPECT_FALSE(area.closeArea());
  EXPECT_EQ(area.status().code, kJamErrWriteFailed);
}

TEST_F(JamFaultTest, CreateThatFailsLeavesNoFileBehind) {
  for (const char* ext : {".jdx", ".jdt", ".jlr"}) {
    SCOPED_TRACE(ext);
    faulty_.failOpen(ext, EACCES);
    JamArea area(env());
    EXPECT_FALSE(area.createArea(base()));
    EXPECT_NE(area.status().code, 0);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{}));
  }
  // No file has this name, so the refused open is switched off and the next failure comes from the
  // write alone.
  faulty_.failOpen("\x01none", 0);
  faulty_.failWrite(1, ENOSPC);
  JamArea area(env());
  EXPECT_FALSE(area.createArea(base()));
  EXPECT_EQ(area.status().code, kJamErrWriteFailed);
  EXPECT_EQ(files(), (std::map<std::string, std::string>{}));
  // Only what this creation made is removed: not the empty file that a
  // creation cut short left (nor one that another run made meanwhile).
  faulty_.failWrite(0, 0);
  // This empty file was there before the creation that now fails, so the clean-up has to tell
  // files it made from files it found.
  dir_.write("tics.jdt", "");
  faulty_.failOpen(".jlr", EACCES);
  EXPECT_FALSE(area.createArea(base()));
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"jdt", ""}}));
}

// Damaged bases: the open or the read fails with kJamErrDamaged, and no byte
// of any file changes.
TEST_F(JamAreaTest, DamagedBasesAreRefusedUnchanged) {
  useMemory();
  struct Case {
    const char* name;
    // Changes a good base of two messages. Large values also test the arithmetic: a SubfieldLen of
    // 0xFFFFFFF0 added to 1024 + 76 in 32 bits would wrap to 1084 and seem to lie inside the file.
    void (*damage)(std::map<std::string, std::string>&);
    bool opens;  // the damage shows only when the message is read
  } cases[] = {
      {"header file shorter than the base header", [](auto& f) { f["jhr"].resize(1000); }, false},
      {"empty header file", [](auto& f) { f["jhr"].clear(); }, false},
      {"signature", [](auto& f) { f["jhr"][2] = 'X'; }, false},
      {"index size not a multiple of 8", [](auto& f) { f["jdx"].resize(12); }, false},
      {"fewer index records than ActiveMsgs", [](auto& f) { f["jdx"].resize(8); }, false},
      {"header offset past the end", [](auto& f) { f["jdx"].replace(4, 4, le32(0x7FFFFF00)); }, true},
      {"header offset inside the base header", [](auto& f) { f["jdx"].replace(4, 4, le32(8)); }, true},
      {"SubfieldLen past the end", [](auto& f) { f["jhr"].replace(1024 + 8, 4, le32(0xFFFFFFF0)); }, true},
      {"text past the end", [](auto& f) { f["jhr"].replace(1024 + 60, 4, le32(0xFFFFFFF0)); }, true},
      {"empty text file", [](auto& f) { f["jdt"].clear(); }, false},
      {"header file cut inside the last message", [](auto& f) { f["jhr"].pop_back(); }, false},
      {"text file cut inside the last text", [](auto& f) { f["jdt"].pop_back(); }, false},
      {"last message's signature", [](auto& f) { f["jhr"][f["jhr"].rfind("JAM")] = 'j'; }, false},
      {"a deleted last record passed over to one cut short",
       [](auto& f) {
         // Marks the second record deleted, so the check falls back to the first, whose last byte
         // the next line cuts off.
         f["jdx"].replace(8, 8, le32(0xFFFFFFFF) + le32(0xFFFFFFFF));
         f["jhr"].resize(f["jhr"].rfind("JAM") - 1);
       },
       false},
      {"message signature", [](auto& f) { f["jhr"][1024] = 'j'; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBase(2);
    std::map<std::string, std::string> f = files();
    c.damage(f);
    for (const auto& [ext, bytes] : f) put("tics." + ext, bytes);
    {
      // The block ends the area's life before the files are compared, so anything written while it
      // goes away would show.
      std::unique_ptr<MsgArea> area;
      bool opened = openAreaById(&area, "J" + base(), env());
      EXPECT_EQ(opened, c.opens);
      if (opened) {
        area->restorePosition(1);
        EXPECT_FALSE(area->readMessage());
        EXPECT_FALSE(area->deleteMessage());
        area->restorePosition(2);
        // Damage to message 1 must not keep message 2 from being read.
        EXPECT_TRUE(area->readMessage());
        // Back to the damaged message, so that the last call is a failing one and the status
        // checked below is its own.
        area->restorePosition(1);
        EXPECT_FALSE(area->readMessageHeader());
      }
      EXPECT_EQ(area->status().code, kJamErrDamaged);
      if (!opened) closeAreaById(&area);
    }
    EXPECT_EQ(files(), f);
    dropBase();
  }
}

// Only the last record that names a header is checked: records of deleted
// messages after it are passed over, and the bytes of a deleted message
// need not be there.
TEST_F(JamAreaTest, DeletedLastRecordsArePassedOver) {
  useMemory();
  makeBase(3);
  std::map<std::string, std::string> f = files();
  // Messages are stored in order, so the last "JAM" in the file starts the header of message 3.
  const std::size_t third = f["jhr"].rfind("JAM");
  f["jhr"].resize(third);
  f["jdx"].replace(16, 8, le32(0xFFFFFFFF) + le32(0xFFFFFFFF));
  f["jhr"].replace(12, 4, le32(2));  // ActiveMsgs
  for (const auto& [ext, bytes] : f) put("tics." + ext, bytes);
  JamArea area(env());
  ASSERT_TRUE(area.openArea(base()));
  EXPECT_EQ(area.messageCount(), 2);
  ASSERT_TRUE(post(area, hello()));
  // Three index records remain, though only two are active, so the new message is number 4.
  EXPECT_EQ(area.currentNumber(), 4);
  ASSERT_TRUE(area.closeArea());
}

TEST_F(JamAreaTest, RandomBytesNeitherCrashNorChangeTheFiles) {
  useMemory();
  // A fixed seed makes every run use the same bytes, so a failing round can be repeated. The
  // unsigned product wraps by definition.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return static_cast<char>(seed >> 16);
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::map<std::string, std::string> f;
    for (const char* e : kExts) {
      // Lengths run from 0 to 2037 and wrap: round 21 gives 2037, round 22 gives 2134 - 2100 = 34.
      // This covers files both shorter and longer than the 1024-byte base header.
      std::string bytes(static_cast<std::size_t>(round * 97 % 2100), '\0');
      for (char& b : bytes) b = next();
      // Half of the rounds get a valid signature, or nearly all of them would be refused at the
      // first check and the later ones would go untested.
      if (round % 2 == 0 && std::string(e) == "jhr" && bytes.size() >= 4)
        bytes.replace(0, 4, std::string("JAM\0", 4));
      f[e] = bytes;
      put(std::string("tics.") + e, bytes);
    }
    JamArea area(env());
    if (area.openArea(base())) {
      // The results are ignored on purpose: a read may fail on such bytes, but it must return and
      // leave the index and text alone.
      for (area.seekNumber(1); area.seekFound(); area.seekNext()) area.readMessage();
      area.closeMessage();
      std::map<std::string, std::string> now = files();
      EXPECT_EQ(now["jdx"], f["jdx"]);
      EXPECT_EQ(now["jdt"], f["jdt"]);
    } else {
      EXPECT_EQ(area.status().code, kJamErrDamaged);
      EXPECT_EQ(files(), f);
    }
  }
}

// Another program holds the header file under its write lock: a child
// process, since locks never conflict within one process.
class JamLockTest : public JamAreaTest {
 protected:
  // flock: the holder locks as some tools do, with flock() instead of fcntl().
  void hold(const std::string& file, bool flock = false) {
    // The pipe carries one byte from the child once it has tried the lock, so the test goes on
    // only when the lock is really in place.
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    holder_ = ::fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      int fd = ::open(file.c_str(), O_RDWR);
      // Zeroed, the start and length are both 0, which locks the whole file however long it is.
      // The parameter hides the names, hence "struct flock" here and "::flock" below.
      struct flock lk {};
      lk.l_type = F_WRLCK;
      lk.l_whence = SEEK_SET;
      const bool locked = flock ? ::flock(fd, LOCK_EX | LOCK_NB) == 0 : ::fcntl(fd, F_SETLK, &lk) == 0;
      char ok = (fd >= 0 && locked) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      // The child has to stay alive, since its locks end with it; the limit keeps it from
      // outliving a test that never reaches letGo().
      for (int i = 0; i < 600; ++i) ::usleep(100000);  // 60 s at most
      ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(ok, 'y');
  }
  void letGo() {
    // A pid of 0 or less must not reach kill(), where it would address a group of processes. It
    // also makes a second call harmless.
    if (holder_ <= 0) return;
    ::kill(holder_, SIGKILL);
    ::waitpid(holder_, nullptr, 0);
    // Cleared only after waitpid() has returned, when the child is gone and its locks with it.
    holder_ = 0;
  }
  // A failed ASSERT leaves the test early, and the child would otherwise keep the lock.
  ~JamLockTest() override { letGo(); }
  pid_t holder_ = 0;
};

TEST_F(JamLockTest, OpenWaitsForAHolderThatLetsGo) {
  for (bool flock : {false, true}) {
    SCOPED_TRACE(flock ? "flock" : "fcntl");
    makeBase(1);
    hold(path("tics.jhr"), flock);
    // The clock adds up sleep over both rounds, so each round measures from its own start.
    const int start = clock_.sleptMs();
    // The holder is released from within the wait itself, once the open has slept 5000 ms by the
    // fixture's clock; the open must then succeed on a later try.
    clock_.onSleep([this, start](int slept) {
      if (slept - start >= 5000) letGo();
    });
    JamArea area(env());
    ASSERT_TRUE(area.openArea(base()));
    EXPECT_GE(clock_.sleptMs() - start, 5000);
    EXPECT_LT(clock_.sleptMs() - start, JamBase::kLockWaitMs);
    EXPECT_TRUE(post(area, hello()));
    EXPECT_TRUE(area.closeArea());
    // The callback holds this round's start value, so it is removed before the next round makes
    // its base.
    clock_.onSleep(nullptr);
    dropBase();
  }
}

TEST_F(JamLockTest, OpenGivesUpAfterThirtySeconds) {
  makeBase(1);
  std::map<std::string, std::string> before = files();
  // The header file is free and only the index is held, so the error has to name the index.
  hold(path("tics.jdx"));
  std::unique_ptr<MsgArea> area;
  EXPECT_FALSE(openAreaById(&area, "J" + base(), env()));
  EXPECT_EQ(area->status().code, kJamErrIndexOpen);
  EXPECT_EQ(clock_.sleptMs(), JamBase::kLockWaitMs);
  closeAreaById(&area);
  letGo();
  EXPECT_EQ(files(), before);
}

// The bound holds for the open as a whole: a header file let go after 20 s
// leaves 10 s for the index file.
TEST_F(JamAreaTest, TheWaitIsBoundedForTheWholeOpen) {
  useMemory();
  makeBase(1);
  std::unique_ptr<platform::File> header, index;
  // Both handles are opened with the lock asked for. The in-memory files let locks conflict within
  // one process, so no child is needed.
  ASSERT_EQ(0, mem_->open(base("tics.jhr"), {platform::OpenMode::kReadWrite, true}, &header));
  ASSERT_EQ(0, mem_->open(base("tics.jdx"), {platform::OpenMode::kReadWrite, true}, &index));
  // Only the header is let go; the index handle stays open to the end of the test.
  clock_.onSleep([&](int slept) {
    if (slept >= 20000) header.reset();
  });
  JamArea area(env());
  EXPECT_FALSE(area.openArea(base()));
  EXPECT_EQ(area.status().code, kJamErrIndexOpen);
  // The total is 30 s, being 20 s for the header and 10 s for the index. A fresh wait for each
  // file would have come to 50 s.
  EXPECT_EQ(clock_.sleptMs(), JamBase::kLockWaitMs);
}

// A file that refuses every open with EACCES is not held by anyone: the
// open fails at once.
TEST_F(JamFaultTest, PermissionDeniedDoesNotWait) {
  makeBase(1);
  // Armed after the base is made, so that only the open under test is refused.
  faulty_.failOpen(".jhr", EACCES);
  JamArea area(env());
  EXPECT_FALSE(area.openArea(base()));
  EXPECT_EQ(area.status().code, kJamErrHeaderOpen);
  EXPECT_EQ(clock_.sleptMs(), 0);
}

}  // namespace
}  // namespace msgbase
