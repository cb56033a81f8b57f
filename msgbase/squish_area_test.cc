#include "msgbase/squish_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/base_files.h"
#include "msgbase/msg_util.h"
#include "msgbase/env.h"
#include "msgbase/testing/library_env.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/mem_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;
using namespace std::string_view_literals;

// Writes the low byte first, so le(256, 2) gives the bytes 00 01. With a width of 2 the upper half
// of v is dropped.
std::string le(uint32_t v, int width = 4) {
  std::string s;
  for (int i = 0; i < width; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Goes from the highest byte down, shifting what it has by 8 each time. The caller must make sure
// that at + 4 does not pass the end of s, since nothing is checked here.
uint32_t getLe(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// Swaps four bytes for four, so the string keeps its size and the offsets after the field stay
// valid.
void putLe(std::string* s, std::size_t at, uint32_t v) { s->replace(at, 4, le(v)); }

// Fills with zero bytes up to width and cuts a longer text, so the fields after this one keep
// their offsets. A text of full width would leave no closing zero.
std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, '\0');
  return out;
}

// The base header as a new base has it, with the fields a test changes.
struct BaseFields {
  uint32_t count = 0;
  // Unique ids start at 1. The readers rely on that, as a current number of 0 means that no
  // message is current.
  uint32_t nextUid = 1;
  // Zero stands for "no frame" in these four links, which is unambiguous because a real frame
  // cannot start before byte 256.
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t firstFree = 0;
  uint32_t lastFree = 0;
  // The first byte after the last frame. With no frames that is the length of the header itself.
  uint32_t end = 256;
};

// The offsets used as bare numbers in the tests come from this layout: message count at 4, next
// unique id at 20, base name at 24, first and last frame at 104 and 108, first and last free frame
// at 112 and 116, end at 120. The count is stored twice, at 4 and 8. The closing 124 zero bytes
// bring the header to 256.
std::string baseHeaderBytes(const std::string& name, const BaseFields& f) {
  return le(256, 2) + le(0, 2) + le(f.count) + le(f.count) + le(0) + le(0) + le(f.nextUid) + padded(name, 80) +
         le(f.first) + le(f.last) + le(f.firstFree) + le(f.lastFree) + le(f.end) + le(65535) + le(32767, 2) +
         le(28, 2) + std::string(124, '\0');
}

// The message header the poster below writes: Sysop at 2:5020/1.5 to the
// addressee, a local echomail message of 05 Jan 02 13:07:09 (the date text
// is made from the packed date, whose seconds are even).
std::string msgHeaderBytes(uint32_t uid, std::string_view to = "All") {
  // Packed date and time as two 16-bit words. The date is (2002 - 1980) * 512 + 1 * 32 + 5 =
  // 0x2C25, the time 13 * 2048 + 7 * 32 + 8 / 2 = 0x68E4. Seconds are kept halved, so 9 comes back
  // as 8.
  std::string stamp = le(0x2C25, 2) + le(0x68E4, 2);
  // Field offsets within these 238 bytes, which the tests use as numbers: attributes at 0, sender
  // at 4, addressee at 40, subject at 76, unique id at 214, date text at 218.
  return le(0x00020100) + padded("Sysop", 36) + padded(to, 36) + padded("File echo report", 72) + le(2, 2) +
         le(5020, 2) + le(1, 2) + le(5, 2) + std::string(8, '\0') + stamp + stamp + le(0, 2) + le(0) +
         std::string(36, '\0') + le(uid) + padded("05 Jan 02  13:07:08", 20);
}

// A frame is 28 bytes of links and lengths followed by the message. Offsets in it: next at 4,
// previous at 8, frame length at 12, message length at 16, control length at 20, type at 24 (0
// message, 1 free).
std::string frameBytes(uint32_t next, uint32_t prev, const std::string& control, const std::string& text,
                       uint32_t uid) {
  // Counts the 238-byte message header, the control information and the text, with a zero byte
  // after each of the last two. The 28 bytes of the frame header are left out, so a frame takes
  // length + 28 bytes in the file.
  auto length = static_cast<uint32_t>(238 + control.size() + 1 + text.size() + 1);
  // The frame id reads as 0xAFAE4453 in little-endian order, the value baseFaults looks for. A new
  // frame is as long as its message, hence the same length twice; in a reused frame the first one
  // can be larger.
  return "\x53\x44\xAE\xAF" + le(next) + le(prev) + le(length) + le(length) +
         le(static_cast<uint32_t>(control.size() + 1)) + le(0, 2) + le(0, 2) + msgHeaderBytes(uid) + control +
         '\0' + text + '\0';
}

class SquishAreaTest : public LibraryTest {
 protected:
  // msgHeaderBytes holds this moment as constants, so the two have to be changed together.
  SquishAreaTest() { setClock(2002, 1, 5, 13, 7, 9, 55); }

  std::string stem() const { return path("echo."); }
  // From here on the library and the file helpers work in memory.
  void useMemory() {
    // Both pointers must move together: the helpers go through files_, the library through what
    // install was given. With one left behind, a test would compare files that the area does not
    // write.
    memory_.makeDirs(path());
    files_ = &memory_;
    install(memory_);
  }
  // Files of the test directory, on disk or in memory.
  std::string readFile(const std::string& name) const {
    std::unique_ptr<platform::File> f;
    int64_t size = 0;
    // A file that cannot be opened reads as empty, so an empty result does not prove that the file
    // is there. Tests that need the difference ask exists() or files().
    if (files_->open(path(name), {platform::OpenMode::kRead, false}, &f) != 0 || f->size(&size) != 0) return "";
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    f->read(bytes.data(), bytes.size(), &got);
    return bytes.substr(0, got);
  }
  // Replaces the whole content. The assertions leave this helper alone when they fail; the calling
  // test runs on, marked as failed.
  void writeFile(const std::string& name, const std::string& bytes) {
    std::unique_ptr<platform::File> f;
    std::size_t put = 0;
    ASSERT_EQ(files_->open(path(name), {platform::OpenMode::kCreate, false}, &f), 0);
    ASSERT_EQ(f->write(bytes.data(), bytes.size(), &put), 0);
    ASSERT_EQ(f->close(), 0);
  }
  bool exists(const std::string& name) const {
    platform::FileInfo info;
    return files_->stat(path(name), &info) == 0;
  }
  int removeFile(const std::string& name) { return files_->remove(path(name)); }
  int renameFile(const std::string& from, const std::string& to) {
    return files_->rename(path(from), path(to));
  }
  // Shows what has reached the file. Tests call closeBase() first where they want the state after
  // closing.
  std::string data() const { return readFile("echo.sqd"); }
  // An index entry has 12 bytes: frame position at 0, unique id at 4, hash of the addressee's name
  // at 8. Entry n, counted from 0, therefore starts at byte 12 * n.
  std::string index() const { return readFile("echo.sqi"); }
  // Every file of the test directory, by name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    std::vector<platform::DirEntry> entries;
    files_->findFiles(path("*.*"), platform::kAttrAny, &entries);
    for (const platform::DirEntry& e : entries) all[e.name] = readFile(e.name);
    return all;
  }

  // An open area over the base "echo" (created when missing).
  SquishArea& area() {
    if (!area_) {
      area_ = std::make_unique<SquishArea>(env());
      if (!area_->openArea(path("echo"))) {
        EXPECT_TRUE(area_->createArea(path("echo")));
      }
    }
    return *area_;
  }
  void reopen() {
    area_.reset();
    area_ = std::make_unique<SquishArea>(env());
    ASSERT_TRUE(area_->openArea(path("echo"))) << std::hex << area_->status().code;
  }
  void closeBase() { area_.reset(); }
  // The write path of the poster, for an echomail message; false when
  // writeMessage fails.
  bool post(const std::string& text, const std::string& to = "All", SquishArea* into = nullptr) {
    SquishArea& a = into ? *into : area();
    EXPECT_TRUE(a.startMessage());
    a.setKindBits(kKindEchomail, true);
    a.setFromAddress(platform::FidoAddr{2, 5020, 1, 5}, true);
    a.setToAddress(platform::FidoAddr{2, 5020, 0, 0});
    a.setFromName(Str255("Sysop"));
    a.setToName(Str255(to));
    a.setSubject(Str255("File echo report"));
    a.setAttribute(kAttrLocal, true);
    a.body().writeLine(Str255("\x01PID: Fennick"));
    a.body().write(text.data(), text.size());
    bool ok = a.writeMessage();
    EXPECT_TRUE(a.closeMessage());
    return ok;
  }
  // Operations on an open area for tables of cases, each answering whether
  // it went through: a post of length bytes of fill, a rewrite of message
  // uid with a text of length bytes, a delete of message uid.
  using Op = std::function<bool(SquishArea&)>;
  Op appendOp(std::size_t length, char fill) {
    return [this, length, fill](SquishArea& a) { return post(std::string(length, fill) + "\r", "All", &a); };
  }
  static Op rewriteOp(int32_t uid, std::size_t length) {
    return [uid, length](SquishArea& a) {
      a.seekNumber(uid);
      if (a.currentNumber() != uid || !a.readMessage()) return false;
      std::string text = "\x01MSGID: 2:5020/1.5 1\r" + std::string(length, 'r') + "\r";
      a.body().seek(0);
      a.body().truncate();
      a.body().write(text.data(), text.size());
      return a.writeMessage();
    };
  }
  static Op eraseOp(int32_t uid) {
    return [uid](SquishArea& a) {
      a.seekNumber(uid);
      return a.currentNumber() == uid && a.deleteMessage();
    };
  }
  // Removes the message with unique id uid.
  void remove(int32_t uid) {
    area().seekNumber(uid);
    ASSERT_EQ(area().currentNumber(), uid);
    ASSERT_TRUE(area().deleteMessage()) << std::hex << area().status().code;
  }
  // The frame position of index entry n.
  uint32_t framePos(std::size_t n) const { return getLe(index(), 12 * n); }

  // Declared before area_ and so destroyed after it, which lets a still open area close its files
  // while the memory behind them exists.
  platform::testing::MemFileSystem memory_;
  platform::FileSystem* files_ = &fs_;
  std::unique_ptr<SquishArea> area_;
};

// --- Layouts ---------------------------------------------------------------------------

TEST_F(SquishAreaTest, NewBaseIsAHeaderAndAnEmptyIndex) {
  area();
  closeBase();
  EXPECT_EQ(data(), baseHeaderBytes(path("echo"), BaseFields{}));
  EXPECT_EQ(index(), "");
  // The last-read file does not come with a new base. It appears with the first setLastRead.
  EXPECT_FALSE(exists("echo.sql"));
}

TEST_F(SquishAreaTest, FirstAndSecondMessageByteForByte) {
  std::string serial1 = serials_.next(clock_).str();
  std::string serial2 = serials_.next(clock_).str();
  serials_ = MsgidSerials();
  ASSERT_TRUE(post("Hello\r"));
  std::string control1 = "\x01MSGID: 2:5020/1.5 " + serial1 + "\x01PID: Fennick";
  std::string frame1 = frameBytes(0, 0, control1, "Hello\r", 1);
  uint32_t end1 = 256 + static_cast<uint32_t>(frame1.size());
  EXPECT_EQ(data(),
            baseHeaderBytes(path("echo"), {.count = 1, .nextUid = 2, .first = 256, .last = 256, .end = end1}) +
                frame1);
  EXPECT_EQ(index(), le(256) + le(1) + le(squishNameHash("All")));
  EXPECT_EQ(area().currentNumber(), 1);

  ASSERT_TRUE(post("Second\rtext\r", "Sysop"));
  closeBase();
  std::string control2 = "\x01MSGID: 2:5020/1.5 " + serial2 + "\x01PID: Fennick";
  std::string frame2 = frameBytes(0, 256, control2, "Second\rtext\r", 2);
  frame2.replace(28 + 40, 36, padded("Sysop", 36));  // its addressee
  std::string linked1 = frame1;
  linked1.replace(4, 4, le(end1));  // the first frame's next is the second
  uint32_t end2 = end1 + static_cast<uint32_t>(frame2.size());
  EXPECT_EQ(data(),
            baseHeaderBytes(path("echo"), {.count = 2, .nextUid = 3, .first = 256, .last = end1, .end = end2}) +
                linked1 + frame2);
  EXPECT_EQ(index(),
            le(256) + le(1) + le(squishNameHash("All")) + le(end1) + le(2) + le(squishNameHash("Sysop")));
}

// Kludge lines at the head of the body become control information, and the first other line ends
// them. No kind and no addresses are set here, so the expected control information holds nothing
// but the case's own kludges.
TEST_F(SquishAreaTest, ControlInformationAndText) {
  struct Case {
    const char* what;
    std::string body;
    std::string control;  // without its zero byte
    std::string text;
  };
  std::string kludge(65000, 'K');
  kludge[0] = '\x01';
  // Makes a kludge of exactly n bytes, its 0x01 included, to hit the limit to the byte.
  auto second = [](std::size_t n) { return "\x01" + std::string(n - 1, 'L'); };
  // The two big cases sit on either side of the limit: 65000 + 521 = 65521 bytes still fit, 65000
  // + 522 = 65522 do not. The second kludge then goes into the text whole, with its carriage
  // return, and is not cut in two.
  const Case cases[] = {
      {"no kludge: the zero byte alone", "Hello\r", "", "Hello\r"},
      {"empty body", "", "", ""},
      {"kludges after the text stay text", "\x01Q\rText\r\x01R\r", "\x01Q", "Text\r\x01R\r"},
      {"CR LF line ends", "\x01Q\r\n\x01R\r\nText\r\n", "\x01Q\x01R", "Text\r\n"},
      // The control information holds 65521 bytes: a kludge that does not
      // fit whole, and what follows it, become text.
      {"65521 bytes", kludge + "\r" + second(521) + "\rText\r", kludge + second(521), "Text\r"},
      {"65522 bytes", kludge + "\r" + second(522) + "\rText\r", kludge, second(522) + "\rText\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquishArea& a = area();
    ASSERT_TRUE(a.startMessage());
    a.body().write(c.body.data(), c.body.size());
    ASSERT_TRUE(a.writeMessage());
    ASSERT_TRUE(a.closeMessage());
    std::string d = data();
    // The cases append to one base, so the newest message is the last index entry.
    uint32_t pos = framePos(static_cast<std::size_t>(a.base().indexCount() - 1));
    uint32_t controlLength = getLe(d, pos + 20);
    EXPECT_EQ(controlLength, c.control.size() + 1);
    // controlLength already includes the zero byte after the control information, and the final 1
    // is the one after the text. An empty body therefore gives 238 + 1 + 0 + 1 = 240.
    EXPECT_EQ(getLe(d, pos + 16), 238 + controlLength + c.text.size() + 1);
    // Taking everything up to the end of the file works because nothing is deleted here, so the
    // newest frame is the last thing in it.
    EXPECT_EQ(d.substr(pos + 28 + 238), c.control + '\0' + c.text + '\0');
  }
}

// The names have 36 bytes and the subject 72, and the last byte stays zero. Names of 34 and 35
// characters are kept and those of 36 and 50 cut to 35; the subjects of 68 and 70 are kept, those
// of 72 and 100 cut to 71.
TEST_F(SquishAreaTest, HeaderTextFieldsAreCutToTheirWidths) {
  for (std::size_t n : {34u, 35u, 36u, 50u}) {
    SCOPED_TRACE(n);
    SquishArea& a = area();
    ASSERT_TRUE(a.startMessage());
    a.setFromName(Str255(std::string(n, 'f')));
    a.setToName(Str255(std::string(n, 't')));
    a.setSubject(Str255(std::string(n * 2, 's')));
    EXPECT_EQ(a.fromName().size(), std::min<std::size_t>(n, 35));
    EXPECT_EQ(a.toName().size(), std::min<std::size_t>(n, 35));
    EXPECT_EQ(a.subject().size(), std::min<std::size_t>(n * 2, 71));
    ASSERT_TRUE(a.writeMessage());
    std::string d = data();
    std::size_t head = framePos(static_cast<std::size_t>(a.base().indexCount() - 1)) + 28;
    EXPECT_EQ(d.substr(head + 40, 36), padded(std::string(std::min<std::size_t>(n, 35), 't'), 36));
    // The last byte of the sender's field, then that of the subject, must be the closing zero.
    EXPECT_EQ(d[head + 4 + 35], '\0');
    EXPECT_EQ(d[head + 76 + 71], '\0');
  }
}

// --- Free frames ---------------------------------------------------------------------

TEST_F(SquishAreaTest, DeletedFrameGoesToTheFreeListAndIsReusedFirstFit) {
  ASSERT_TRUE(post(std::string(100, 'a') + "\r"));
  ASSERT_TRUE(post(std::string(300, 'b') + "\r"));
  ASSERT_TRUE(post(std::string(50, 'c') + "\r"));
  ASSERT_TRUE(post(std::string(600, 'd') + "\r"));
  ASSERT_TRUE(post(std::string(10, 'e') + "\r"));
  // Noted before the deletions, because removing an index entry moves the later ones down and
  // changes what framePos returns for a given n.
  uint32_t f1 = framePos(0), f2 = framePos(1), f3 = framePos(2), f4 = framePos(3), f5 = framePos(4);

  // Deleting 2 and 4: both frames freed in that order, their neighbours
  // linked past them both ways.
  remove(2);
  remove(4);
  std::string d = data();
  EXPECT_EQ(getLe(d, 112), f2);                    // first free
  EXPECT_EQ(getLe(d, 116), f4);                    // last free
  EXPECT_EQ(getLe(d, 4), 3u);                      // messages
  EXPECT_EQ(d.substr(f2 + 4, 8), le(f4) + le(0));  // free list: next, prev
  EXPECT_EQ(d.substr(f4 + 4, 8), le(0) + le(f2));
  EXPECT_EQ(d.substr(f2 + 24, 2), le(1, 2));       // type free
  EXPECT_EQ(d.substr(f1 + 4, 8), le(f3) + le(0));  // message list
  EXPECT_EQ(d.substr(f3 + 4, 8), le(f5) + le(f1));
  EXPECT_EQ(d.substr(f5 + 4, 8), le(0) + le(f3));
  // Three entries of 12 bytes are left, and entry 1 now names frame 3.
  EXPECT_EQ(index().size(), 36u);
  EXPECT_EQ(framePos(1), f3);

  // 400 bytes do not fit frame 2 (300): the first fit is frame 4. The file
  // does not grow; the frame keeps its length and leaves the free list.
  std::size_t size = d.size();
  uint32_t length4 = getLe(d, f4 + 12);
  // With its carriage return the text has 401 bytes. Frame 2 was made for 301 and frame 4 for 601,
  // so the search passes over the first free frame.
  ASSERT_TRUE(post(std::string(400, 'x') + "\r"));
  d = data();
  EXPECT_EQ(d.size(), size);
  // The new message is last in the index and in the list although its frame lies before frame 5 in
  // the file. The order follows the links, not the positions.
  EXPECT_EQ(framePos(3), f4);
  EXPECT_EQ(getLe(d, f4 + 12), length4);
  EXPECT_EQ(d.substr(f4 + 4, 8), le(0) + le(f5));  // appended after 5
  EXPECT_EQ(d.substr(f4 + 24, 2), le(0, 2));
  EXPECT_EQ(getLe(d, f5 + 4), f4);
  EXPECT_EQ(getLe(d, 108), f4);                  // last frame
  EXPECT_EQ(d.substr(112, 8), le(f2) + le(f2));  // frame 2 alone is free
  EXPECT_EQ(getLe(d, f2 + 4), 0u);

  // A small message takes frame 2; the free list is empty again.
  ASSERT_TRUE(post("tiny\r"));
  d = data();
  EXPECT_EQ(d.size(), size);
  EXPECT_EQ(framePos(4), f2);
  EXPECT_EQ(d.substr(112, 8), le(0) + le(0));
  EXPECT_EQ(getLe(d, 4), 5u);
  // Five posts and two more used the ids 1 to 7. The ids of the deleted messages 2 and 4 are not
  // given out again.
  EXPECT_EQ(getLe(d, 20), 8u);  // next unique id

  // With nothing free the next frame goes at the end.
  ASSERT_TRUE(post("end\r"));
  EXPECT_EQ(framePos(5), size);
  EXPECT_EQ(getLe(data(), 120), data().size());
}

// Goes through three ways of writing a message again: the header alone, a body that still fits,
// and a body that has outgrown its frame. In the last case the message has to keep its place in
// the list and the index as well as its unique id.
TEST_F(SquishAreaTest, RewrittenMessageStaysInItsFrameOrMoves) {
  ASSERT_TRUE(post("first\r"));
  ASSERT_TRUE(post(std::string(200, 'b') + "\r"));
  ASSERT_TRUE(post("third\r"));
  uint32_t f1 = framePos(0), f2 = framePos(1), f3 = framePos(2);
  SquishArea& a = area();

  a.seekNumber(2);
  ASSERT_TRUE(a.readMessage());
  a.setAttribute(kAttrSent, true);
  ASSERT_TRUE(a.rewriteHeader());  // the header alone, in place
  // The poster's value 0x00020100 with the bit 0x8 for "sent" added.
  EXPECT_EQ(getLe(data(), f2 + 28), 0x00020108u);
  // The control information begins right after the 238-byte message header and must have survived
  // the rewrite of the header.
  EXPECT_EQ(data().substr(f2 + 28 + 238, 6), "\x01MSGID"sv);
  a.setSubject(Str255("shorter"));
  a.body().seek(0);
  std::string kept = "\x01MSGID: 2:5020/1.5 1\rshort\r";
  // Without the cut, the end of the longer old body would stay behind the new text.
  a.body().truncate();
  a.body().write(kept.data(), kept.size());
  std::size_t size = data().size();
  ASSERT_TRUE(a.writeMessage());
  EXPECT_EQ(framePos(1), f2);
  EXPECT_EQ(data().size(), size);
  // The sv literal counts the zero byte as its eighth character, so the comparison also proves
  // that the rest of the old subject does not follow directly.
  EXPECT_EQ(data().substr(f2 + 28 + 76, 8), "shorter\0"sv);

  ASSERT_TRUE(a.readMessage());
  std::string longer = std::string(500, 'L') + "\r";
  // This adds 501 bytes to the body, while the frame was made for a text of 201, so the message
  // has to move.
  a.body().write(longer.data(), longer.size());
  ASSERT_TRUE(a.writeMessage());
  std::string d = data();
  uint32_t moved = framePos(1);
  // Nothing is free at this moment, so the message goes to the end of the file. Its old frame then
  // becomes the sole entry of the free list.
  EXPECT_EQ(moved, size);
  EXPECT_EQ(d.substr(moved + 4, 8), le(f3) + le(f1));  // same place in the list
  EXPECT_EQ(getLe(d, f1 + 4), moved);
  EXPECT_EQ(getLe(d, f3 + 8), moved);
  EXPECT_EQ(d.substr(112, 8), le(f2) + le(f2));  // the old frame is free
  EXPECT_EQ(d.substr(f2 + 24, 2), le(1, 2));
  EXPECT_EQ(getLe(d, 4), 3u);
  // Byte 16 is 12 + 4, the unique id in index entry 1.
  EXPECT_EQ(getLe(index(), 16), 2u);  // the unique id is kept
}

TEST_F(SquishAreaTest, DeletingTheEndsMovesTheHeaderEnds) {
  ASSERT_TRUE(post("one\r"));
  ASSERT_TRUE(post("two\r"));
  ASSERT_TRUE(post("three\r"));
  uint32_t f2 = framePos(1);
  remove(1);
  remove(3);
  std::string d = data();
  // Bytes 104 to 111 hold the first and last frame side by side. With one message left both name
  // its frame, and its own links are zero.
  EXPECT_EQ(d.substr(104, 8), le(f2) + le(f2));
  EXPECT_EQ(d.substr(f2 + 4, 8), le(0) + le(0));
  remove(2);
  d = data();
  EXPECT_EQ(d.substr(104, 8), le(0) + le(0));
  EXPECT_EQ(getLe(d, 4), 0u);
  EXPECT_EQ(index(), "");
  EXPECT_FALSE(area().deleteMessage());  // no current message
}

// --- Reading ---------------------------------------------------------------------------

TEST_F(SquishAreaTest, ReadsBackWhatItWrote) {
  ASSERT_TRUE(post("Line one\rLine two\r"));
  ASSERT_TRUE(post("Second\r", "Sysop"));
  reopen();
  SquishArea& a = area();
  EXPECT_EQ(a.messageCount(), 2);
  // One above the highest id in use, as message 3 does not exist: the value agrees with the next
  // unique id in the base header.
  EXPECT_EQ(a.highNumber(), 3);
  EXPECT_TRUE(a.messageExists(2));
  EXPECT_FALSE(a.messageExists(3));

  // After opening, no message is current and the first step forward goes to message 1.
  a.seekNext();
  ASSERT_EQ(a.currentNumber(), 1);
  ASSERT_TRUE(a.readMessage());
  EXPECT_EQ(a.fromName().str(), "Sysop");
  EXPECT_EQ(a.toName().str(), "All");
  EXPECT_EQ(a.subject().str(), "File echo report");
  EXPECT_TRUE(a.hasAttribute(kAttrLocal));
  EXPECT_FALSE(a.hasAttribute(kAttrPrivate));
  MsgDateTime d;
  a.dateWritten(&d);
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.hour, 13);
  // The clock stood at second 9; the packed time holds even seconds.
  EXPECT_EQ(d.second, 8);
  Str255 line;
  a.body().readLine(&line);
  // The first 19 characters end just before the serial, which this test does not predict.
  EXPECT_EQ(line.view().substr(0, 19), "\x01MSGID: 2:5020/1.5 ");
  a.body().readLine(&line);
  EXPECT_EQ(line.str(), "\x01PID: Fennick");
  a.body().readLine(&line);
  EXPECT_EQ(line.str(), "Line one");
  a.body().readLine(&line);
  EXPECT_EQ(line.str(), "Line two");
  EXPECT_TRUE(a.body().atEnd());
  platform::FidoAddr from;
  a.fromAddress(&from);
  EXPECT_EQ(from, (platform::FidoAddr{2, 5020, 1, 5}));

  int32_t saved = a.savePosition();
  a.seekNext();
  ASSERT_EQ(a.currentNumber(), 2);
  // Reads the header and the control information but not the text, so the body ends after its two
  // kludge lines.
  ASSERT_TRUE(a.readMessageHeader());
  EXPECT_EQ(a.toName().str(), "Sysop");
  a.body().seek(0);
  a.body().readLine(&line);
  a.body().readLine(&line);
  EXPECT_EQ(line.str(), "\x01PID: Fennick");
  EXPECT_TRUE(a.body().atEnd());  // no text
  a.seekNext();
  EXPECT_FALSE(a.seekFound());
  a.restorePosition(saved);
  EXPECT_EQ(a.currentNumber(), 1);
  a.seekPrev();
  // Going back from the first message leaves none current, shown as 0.
  EXPECT_EQ(a.currentNumber(), 0);
  a.seekNumber(2);
  EXPECT_EQ(a.currentNumber(), 2);
  EXPECT_TRUE(a.closeMessage());
  EXPECT_FALSE(a.closeMessage());
}

// The file is a plain array of 4-byte numbers, one for each user index. Setting index 2 in a new
// file fills slots 0 and 1 with zeros, which makes 12 bytes; an index past the end or below zero
// reads as 0.
TEST_F(SquishAreaTest, LastReadFile) {
  SquishArea& a = area();
  EXPECT_EQ(a.lastRead(0), 0);
  a.setLastRead(2, 0x12345);
  EXPECT_EQ(readFile("echo.sql"), std::string(8, '\0') + le(0x12345));
  a.setLastRead(0, 7);
  EXPECT_EQ(a.lastRead(0), 7);
  EXPECT_EQ(a.lastRead(2), 0x12345);
  EXPECT_EQ(a.lastRead(3), 0);
  EXPECT_EQ(a.lastRead(-1), 0);
}

// --- Opening an existing base ----------------------------------------------------------

TEST_F(SquishAreaTest, BaseWithAFileMissingIsNeverCreatedOver) {
  ASSERT_TRUE(post("old\r"));
  closeBase();
  std::string d = data();
  std::string i = index();
  struct Case {
    const char* remove;
    int32_t error;
  };
  const Case cases[] = {{"echo.sqi", kSquishErrIndexMissing}, {"echo.sqd", kSquishErrDataMissing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    writeFile("echo.sqd", d);
    writeFile("echo.sqi", i);
    ASSERT_EQ(removeFile(c.remove), 0);
    std::map<std::string, std::string> before = files();
    std::unique_ptr<MsgArea> opened;
    EXPECT_FALSE(openAreaById(&opened, "S" + path("echo"), env()));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status().code, c.error);
    EXPECT_FALSE(opened->createArea(path("echo")));
    closeAreaById(&opened);
    EXPECT_EQ(files(), before);
  }
}

// A creation that a kill cut short, before the base header was written,
// leaves only empty files: that base holds nothing and is made anew (else
// every later post into the echo would fail). One non-empty file keeps it.
TEST_F(SquishAreaTest, ABaseOfEmptyFilesIsMadeAnew) {
  for (const bool withIndex : {false, true}) {
    SCOPED_TRACE(withIndex);
    closeBase();
    removeFile("echo.sqi");
    writeFile("echo.sqd", "");
    if (withIndex) writeFile("echo.sqi", "");
    std::unique_ptr<MsgArea> opened;
    ASSERT_TRUE(openAreaById(&opened, "S" + path("echo"), env()));
    EXPECT_EQ(opened->messageCount(), 0);
    ASSERT_TRUE(closeAreaById(&opened));
    EXPECT_EQ(data().size(), SquishBaseHeader::kEncodedSize);
  }
  writeFile("echo.sqd", "");
  writeFile("echo.sqi", "index");
  std::unique_ptr<MsgArea> opened;
  EXPECT_FALSE(openAreaById(&opened, "S" + path("echo"), env()));
  closeAreaById(&opened);
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"echo.sqd", ""}, {"echo.sqi", "index"}}));
}

// A path that names no files of its own would make hidden ".sqd" and
// ".sqi" files in a directory: refused, and nothing is made.
TEST_F(SquishAreaTest, AnEmptyPathNamesNoBase) {
  useMemory();
  for (const std::string& where : {std::string(), path()}) {
    SCOPED_TRACE("\"" + where + "\"");
    std::unique_ptr<MsgArea> opened;
    EXPECT_FALSE(openAreaById(&opened, "S" + where, env()));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status().code, kSquishErrDataCreate);
    EXPECT_FALSE(opened->areaExists(where));
    closeAreaById(&opened);
  }
  for (const std::string& name : memory_.paths()) EXPECT_EQ(name.find(".sq"), std::string::npos) << name;
}

TEST_F(SquishAreaTest, ExtensionsInAnyCaseAreOneBase) {
  ASSERT_TRUE(post("old\r"));
  area().setLastRead(1, 5);
  closeBase();
  ASSERT_EQ(renameFile("echo.sqd", "echo.SQD"), 0);
  ASSERT_EQ(renameFile("echo.sqi", "echo.Sqi"), 0);
  ASSERT_EQ(renameFile("echo.sql", "echo.SQL"), 0);
  std::unique_ptr<MsgArea> opened;
  ASSERT_TRUE(openAreaById(&opened, "s" + path("echo"), env()));
  EXPECT_EQ(opened->lastRead(1), 5);
  opened->setLastRead(1, 6);
  ASSERT_TRUE(post("new\r", "All", static_cast<SquishArea*>(opened.get())));
  closeAreaById(&opened);
  std::map<std::string, std::string> all = files();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(getLe(all["echo.SQD"], 4), 2u);
  EXPECT_EQ(all["echo.Sqi"].size(), 24u);
  EXPECT_EQ(all["echo.SQL"], std::string(4, '\0') + le(6));
}

TEST_F(SquishAreaTest, IdentifierMakesASquishArea) {
  std::unique_ptr<MsgArea> opened;
  ASSERT_TRUE(openAreaById(&opened, "S" + path("sub/dir/echo"), env()));  // created, directories too
  EXPECT_NE(dynamic_cast<SquishArea*>(opened.get()), nullptr);
  EXPECT_EQ(opened->areaPath().str(), path("sub/dir/echo."));
  EXPECT_TRUE(closeAreaById(&opened));
  EXPECT_TRUE(exists("sub/dir/echo.sqd"));
  EXPECT_TRUE(exists("sub/dir/echo.sqi"));
  ASSERT_TRUE(openAreaById(&opened, "s" + path("sub/dir/echo."), env()));  // opened, not created again
  EXPECT_TRUE(closeAreaById(&opened));
}

// --- Failures ------------------------------------------------------------------------

TEST_F(SquishAreaTest, FailedWritesAreNeverSuccess) {
  // The writes of an append: the frame with the message, the last frame's
  // link, the index entry, the base header. Whichever fails, writeMessage
  // says so.
  for (int nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    closeBase();
    removeFile("echo.sqd");
    removeFile("echo.sqi");
    ASSERT_TRUE(post("first\r"));
    platform::testing::FaultyFileSystem faulty(posix());
    install(faulty);
    reopen();
    faulty.failWrite(nth, EIO);
    EXPECT_FALSE(post("second\r"));
    EXPECT_EQ(area().status().code, kSquishErrFrame);
    install(posix());
    closeBase();
  }
}

// A lost header write must surface twice, in the post and again when the area is closed. The fault
// is a lasting one, so a further try at closing fails too and closeArea cannot report success.
TEST_F(SquishAreaTest, CloseReportsAHeaderThatDidNotReachTheFile) {
  ASSERT_TRUE(post("first\r"));
  platform::testing::FaultyFileSystem faulty(posix());
  install(faulty);
  reopen();
  faulty.failWrite(4, EIO, true);  // the header write of the append, and every later write
  EXPECT_FALSE(post("second\r"));
  EXPECT_FALSE(area().closeArea());

  install(posix());
  reopen();
  EXPECT_TRUE(area().closeArea());  // nothing changed, nothing to write
}

// A torn write leaves 12 + 5 = 17 index bytes, and an index whose size is no multiple of 12 is
// refused on opening. The area has to cut the file back to 12 bytes, which works on a full disk
// because it needs no new space.
TEST_F(SquishAreaTest, AFullDiskThatTearsTheIndexEntryLeavesItsWholeEntries) {
  ASSERT_TRUE(post("first\r"));
  closeBase();
  std::string before = index();
  platform::testing::FaultyFileSystem faulty(posix());
  install(faulty);
  reopen();
  faulty.tearWrites(5);
  faulty.failWrite(3, ENOSPC, true);  // the index entry, 5 of its 12 bytes put
  EXPECT_FALSE(post("second\r"));
  closeBase();
  EXPECT_EQ(index(), before);
  install(posix());
  reopen();
  ASSERT_TRUE(post("third\r"));
  // The first and the third message; the second has no index entry and is not counted.
  EXPECT_EQ(area().messageCount(), 2);
}

TEST_F(SquishAreaTest, CreateLeavesNoHalfBase) {
  platform::testing::FaultyFileSystem faulty(posix());
  install(faulty);
  faulty.failOpen("echo.sqi", EACCES);
  SquishArea a(env());
  EXPECT_FALSE(a.createArea(path("echo")));
  EXPECT_EQ(a.status().code, kSquishErrIndexCreate);
  EXPECT_EQ(a.status().systemError, EACCES);
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(a.isOpen());
  // An empty data file that an earlier, killed creation left is made anew,
  // and, when that fails, left as it was: it is not this run's to remove.
  writeFile("echo.sqd", "");
  EXPECT_FALSE(a.createArea(path("echo")));
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"echo.sqd", ""}}));
  faulty.failOpen("", 0);
  EXPECT_TRUE(a.createArea(path("echo")));
  EXPECT_EQ(data().size(), 256u);
}

// A damaged base: the open, the next post or the read fails with the
// kind's code, and no file changes.
TEST_F(SquishAreaTest, CorruptBasesAreRefusedUnchanged) {
  enum class Fails { kOpen, kPost, kRead };
  struct Case {
    const char* what;
    std::function<void(std::string* data, std::string* index, uint32_t f1, uint32_t f2, uint32_t f3)> damage;
    Fails fails;
    int32_t error;
  };
  const Case cases[] = {
      {"0-byte data file", [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t) { d->clear(); },
       Fails::kOpen, kSquishErrDataOpen},
      {"data file shorter than its header",
       [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t) { d->resize(200); }, Fails::kOpen,
       kSquishErrDataOpen},
      {"header length above the file",
       [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t) { d->replace(0, 2, le(0xFFFF, 2)); },
       Fails::kOpen, kSquishErrDataOpen},
      {"free list through the base header",
       [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t) { putLe(d, 112, 100); }, Fails::kOpen,
       kSquishErrDataOpen},
      {"last frame past the end",
       [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t) {
         putLe(d, 108, static_cast<uint32_t>(d->size()));
       },
       Fails::kOpen, kSquishErrDataOpen},
      {"index not a multiple of 12",
       [](std::string*, std::string* i, uint32_t, uint32_t, uint32_t) { i->resize(13); }, Fails::kOpen,
       kSquishErrIndexOpen},
      {"index shorter than the counts",
       [](std::string*, std::string* i, uint32_t, uint32_t, uint32_t) { i->resize(12); }, Fails::kOpen,
       kSquishErrIndexOpen},
      {"free list that loops",
       [](std::string* d, std::string*, uint32_t, uint32_t f2, uint32_t) { putLe(d, f2 + 4, f2); },
       Fails::kPost, kSquishErrFrame},
      {"free frame past the end",
       [](std::string* d, std::string*, uint32_t, uint32_t f2, uint32_t) { putLe(d, f2 + 4, 0x7FFFFF00); },
       Fails::kPost, kSquishErrFrame},
      {"free frame that is a message",
       [](std::string* d, std::string*, uint32_t, uint32_t f2, uint32_t) { d->replace(f2 + 24, 2, le(0, 2)); },
       Fails::kPost, kSquishErrFrame},
      {"message list that loops",
       [](std::string* d, std::string*, uint32_t f1, uint32_t, uint32_t f3) { putLe(d, f3 + 4, f1); },
       Fails::kPost, kSquishErrFrame},
      {"frame longer than the file",
       [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t f3) { putLe(d, f3 + 12, 0x7FFFFFFF); },
       Fails::kPost, kSquishErrFrame},
      {"frame without its id",
       [](std::string* d, std::string*, uint32_t, uint32_t, uint32_t f3) { putLe(d, f3, 0x12345678); },
       Fails::kPost, kSquishErrFrame},
      {"message length past its frame",
       [](std::string* d, std::string*, uint32_t f1, uint32_t, uint32_t) { putLe(d, f1 + 16, 0x10000); },
       Fails::kRead, kSquishErrRead},
      {"index entry into the base header",
       [](std::string*, std::string* i, uint32_t, uint32_t, uint32_t) { putLe(i, 0, 8); }, Fails::kRead,
       kSquishErrRead},
  };
  useMemory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    closeBase();
    removeFile("echo.sqd");
    removeFile("echo.sqi");
    ASSERT_TRUE(post("one\r"));
    ASSERT_TRUE(post(std::string(300, 'x') + "\r"));
    ASSERT_TRUE(post("three\r"));
    uint32_t f1 = framePos(0), f2 = framePos(1), f3 = framePos(2);
    remove(2);  // frame 2 is free
    closeBase();
    std::string d = data();
    std::string i = index();
    c.damage(&d, &i, f1, f2, f3);
    writeFile("echo.sqd", d);
    writeFile("echo.sqi", i);
    std::map<std::string, std::string> before = files();

    SquishArea a(env());
    bool opened = a.openArea(path("echo"));
    if (c.fails == Fails::kOpen) {
      EXPECT_FALSE(opened);
      EXPECT_FALSE(a.isOpen());
      EXPECT_EQ(a.status().code, c.error);
    } else if (c.fails == Fails::kPost) {
      ASSERT_TRUE(opened);
      EXPECT_FALSE(post(std::string(100, 'n') + "\r", "All", &a));
      EXPECT_EQ(a.status().code, c.error);
    } else {
      ASSERT_TRUE(opened);
      a.seekNext();
      EXPECT_FALSE(a.readMessage());
      EXPECT_EQ(a.status().code, c.error);
    }
    EXPECT_TRUE(a.closeArea());
    EXPECT_EQ(files(), before);
  }
}

TEST_F(SquishAreaTest, RandomBytesNeverCrashOrDamage) {
  useMemory();
  ASSERT_TRUE(post("one\r"));
  ASSERT_TRUE(post("two\r"));
  closeBase();
  std::string goodData = data();
  std::string goodIndex = index();
  std::mt19937 rng(1234);
  auto noise = [&rng](std::size_t n) {
    std::string s(n, '\0');
    for (char& ch : s) ch = static_cast<char>(rng() & 0xFF);
    return s;
  };
  int refusedOpens = 0, refusedPosts = 0, posts = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Noise in one file or both, or noise over some bytes of a sound base:
    // anywhere in it, or in the frame header an append reads.
    std::string d = goodData;
    std::string i = goodIndex;
    std::size_t at = 0;
    switch (round % 5) {
      case 0: d = noise(rng() % 600); break;
      case 1: i = noise(rng() % 40); break;
      case 2:
        d = noise(rng() % 600);
        i = noise(rng() % 40);
        break;
      case 3: at = rng() % d.size(); break;
      default: at = getLe(d, 108) + rng() % 28; break;
    }
    if (round % 5 >= 3) {
      std::string patch = noise(1 + rng() % 8);
      d.replace(at, std::min(patch.size(), d.size() - at), patch);
    }
    writeFile("echo.sqd", d);
    writeFile("echo.sqi", i);
    writeFile("echo.sql", noise(rng() % 9));
    std::map<std::string, std::string> before = files();
    SquishArea a(env());
    if (!a.openArea(path("echo"))) {
      EXPECT_GE(a.status().code, 0x3000);
      EXPECT_LE(a.status().code, 0x300A);
      EXPECT_EQ(files(), before);
      ++refusedOpens;
      continue;
    }
    for (a.seekNext(); a.seekFound(); a.seekNext()) a.readMessage();
    a.lastRead(1);
    bool posted = post("new\r", "All", &a);
    bool closed = a.closeArea();
    if (!posted) {
      EXPECT_GE(a.status().code, 0x3000);
      EXPECT_LE(a.status().code, 0x300A);
      EXPECT_TRUE(closed);
      EXPECT_EQ(files(), before);
    }
    ++(posted ? posts : refusedPosts);
  }
  // Each way through was taken.
  EXPECT_GT(refusedOpens, 0);
  EXPECT_GT(refusedPosts, 0);
  EXPECT_GT(posts, 0);
}

// --- Killed in the middle of a write ---------------------------------------------------

// What is wrong with the lists of a Squish base, by the rules its writes
// keep: the forward links from the header's first frame and first free
// frame are the lists, of message and free frames, never sharing a frame;
// every index entry names a message frame of the list, in list order, with
// rising unique ids; back links and the header's last frame name a frame of
// the same list at or before the one they should. Once settled (after a
// write that went through) the counts, the last frames and the free list's
// back links are exact, every frame of the message list has its index
// entry, and the next unique id is above every id in the index.
std::vector<std::string> baseFaults(const std::string& d, const std::string& ix, bool settled,
                                    bool everyFrameIndexed = true) {
  std::vector<std::string> faults;
  auto fault = [&faults](const std::string& what, uint32_t at) {
    faults.push_back(what + " " + std::to_string(at));
  };
  if (d.size() < 256) return {"no header"};
  struct Frame {
    uint32_t next, prev;
  };
  auto walk = [&](uint32_t from, uint16_t type, std::vector<uint32_t>* list,
                  std::map<uint32_t, Frame>* frames) {
    for (uint32_t p = from; p != 0;) {
      if (p < 256 || p + 28 > d.size() || getLe(d, p) != 0xAFAE4453 || d.substr(p + 24, 2) != le(type, 2) ||
          frames->count(p) != 0)
        return fault(type == 0 ? "message list broken at" : "free list broken at", p);
      list->push_back(p);
      (*frames)[p] = Frame{getLe(d, p + 4), getLe(d, p + 8)};
      p = getLe(d, p + 4);
    }
  };
  std::vector<uint32_t> chain, free;
  std::map<uint32_t, Frame> chainFrames, freeFrames;
  walk(getLe(d, 104), 0, &chain, &chainFrames);
  walk(getLe(d, 112), 1, &free, &freeFrames);
  std::map<uint32_t, std::size_t> place;
  for (std::size_t k = 0; k < chain.size(); ++k) place[chain[k]] = k;
  for (uint32_t p : free)
    if (place.count(p) != 0) fault("on both lists:", p);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    uint32_t prev = chainFrames[chain[k]].prev;
    if (prev != 0 && (place.count(prev) == 0 || place[prev] >= k)) fault("back link off the list at", chain[k]);
  }
  uint32_t last = getLe(d, 108);
  if (chain.empty() ? last != 0 : place.count(last) == 0) fault("last frame off the list:", last);
  std::size_t n = ix.size() / 12;
  if (!settled && n >= 2 && getLe(ix, 12 * (n - 1)) == getLe(ix, 12 * (n - 2))) --n;
  uint32_t uid = 0;
  std::size_t at = 0;
  for (std::size_t k = 0; k < n; ++k) {
    uint32_t p = getLe(ix, 12 * k);
    if (place.count(p) == 0 || (k > 0 && place[p] <= at)) fault("index entry out of the list:", p);
    at = place.count(p) != 0 ? place[p] : at;
    if (getLe(ix, 12 * k + 4) <= uid) fault("unique id not rising:", getLe(ix, 12 * k + 4));
    uid = getLe(ix, 12 * k + 4);
  }
  if (ix.size() % 12 != 0) fault("index size", static_cast<uint32_t>(ix.size()));
  if (getLe(d, 4) > n) fault("counts above the index:", getLe(d, 4));
  if (!settled) return faults;
  if (getLe(d, 4) != n) fault("count not the index's:", getLe(d, 4));
  if (everyFrameIndexed && chain.size() != n)
    fault("frames in the list without an index entry:", static_cast<uint32_t>(chain.size() - n));
  if (!chain.empty() && last != chain.back()) fault("last frame not the last:", last);
  if (getLe(d, 116) != (free.empty() ? 0 : free.back())) fault("last free frame wrong:", getLe(d, 116));
  for (std::size_t k = 0; k < free.size(); ++k)
    if (freeFrames[free[k]].prev != (k == 0 ? 0 : free[k - 1])) fault("free back link wrong at", free[k]);
  if (getLe(d, 20) <= uid) fault("next unique id not above the index:", getLe(d, 20));
  return faults;
}

// For every call that changes the disk in an operation, the program dies
// before that call: it and all after it never happen. Then the base opens
// (mending what the kill left; an open killed while it mends is followed
// by one that finishes), the index names only whole messages as they were
// before or after the operation, no frame is on both lists, and the next
// post goes through and leaves a settled base; so does a post that is
// itself killed at any of its calls and followed by another one.
TEST_F(SquishAreaTest, AKillAtAnyWriteLeavesABaseThatOpensAndTakesTheNextPost) {
  useMemory();
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;  // the text lengths of the messages posted first
    std::vector<int32_t> removed;    // then deleted in this order
    Op op;
    bool appends = true;  // a kill leaves every frame of the list indexed once mended
  };
  auto append = [this](std::size_t length) { return appendOp(length, 'n'); };
  const auto rewrite = &SquishAreaTest::rewriteOp;
  const auto erase = &SquishAreaTest::eraseOp;
  const std::vector<std::size_t> five = {100, 300, 50, 600, 10};
  const Case cases[] = {
      {"append to a new base", {}, {}, append(20)},
      {"append at the end", {10, 20, 30}, {}, append(40)},
      {"append into the only free frame", {10, 300, 30}, {2}, append(40)},
      {"append into the first free frame", five, {2, 4}, append(40)},
      {"append into the last free frame", five, {2, 4}, append(400)},
      {"append into a middle free frame", {10, 50, 300, 100, 10}, {2, 3, 4}, append(200)},
      {"append into a free frame of a base with no message", {300}, {1}, append(40)},
      {"rewrite in place", {10, 300, 30}, {}, rewrite(2, 100), false},
      {"rewrite moves a middle message", {10, 20, 30}, {}, rewrite(2, 500), false},
      {"rewrite moves the first message", {10, 20, 30}, {}, rewrite(1, 500), false},
      {"rewrite moves the last message", {10, 20, 30}, {}, rewrite(3, 500), false},
      {"rewrite moves the only message", {10}, {}, rewrite(1, 500), false},
      {"rewrite moves into a free frame", {10, 10, 600, 10}, {3}, rewrite(2, 300), false},
      {"delete a middle message", {10, 20, 30}, {}, erase(2), false},
      {"delete the first message", {10, 20, 30}, {}, erase(1), false},
      {"delete the last message", {10, 20, 30}, {}, erase(3)},
      {"delete the only message", {10}, {}, erase(1)},
      {"delete beside free frames", five, {2, 4}, erase(3), false},
  };
  // The text of every message the index names, by unique id (kludges left out).
  auto messages = [](SquishArea& a) {
    std::map<int32_t, std::string> all;
    for (a.seekNumber(0); a.seekFound(); a.seekNext()) {
      EXPECT_TRUE(a.readMessage()) << a.currentNumber();
      std::string text;
      a.body().seek(0);
      Str255 l;
      while (!a.body().atEnd()) {
        a.body().readLine(&l);
        if (!l.view().starts_with('\x01')) text += l.str() + "\n";
      }
      all[a.currentNumber()] = text;
    }
    return all;
  };
  platform::testing::FaultyFileSystem faulty(memory_);
  install(faulty);
  auto setUp = [&](const Case& c) {
    closeBase();
    removeFile("echo.sqd");
    removeFile("echo.sqi");
    area();
    for (std::size_t length : c.sizes) ASSERT_TRUE(post(std::string(length, 'm') + "\r"));
    for (int32_t uid : c.removed) remove(uid);
    reopen();
  };
  // Kills the run: the area goes without a single change more.
  auto kill = [&] {
    faulty.killAt(1);
    closeBase();
    faulty.heal();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setUp(c);
    std::map<int32_t, std::string> before = messages(area());
    faulty.resetCounts();
    ASSERT_TRUE(c.op(area()));
    int writes = faulty.changes();
    std::map<int32_t, std::string> after = messages(area());
    closeBase();
    EXPECT_TRUE(baseFaults(data(), index(), true).empty())
        << ::testing::PrintToString(baseFaults(data(), index(), true));
    for (int nth = 1; nth <= writes; ++nth) {
      SCOPED_TRACE("killed at change " + std::to_string(nth) + " of " + std::to_string(writes));
      setUp(c);
      faulty.killAt(nth);
      EXPECT_FALSE(c.op(area()));
      kill();
      std::string d = data(), ix = index();
      EXPECT_EQ(baseFaults(d, ix, false), std::vector<std::string>{});
      faulty.resetCounts();
      reopen();
      const int mends = faulty.changes();
      closeBase();
      for (int k = 1; k <= mends; ++k) {
        SCOPED_TRACE("the mending open killed at change " + std::to_string(k));
        writeFile("echo.sqd", d);
        writeFile("echo.sqi", ix);
        faulty.killAt(k);
        SquishArea killed(env());
        EXPECT_FALSE(killed.openArea(path("echo")));
        faulty.heal();
        EXPECT_EQ(baseFaults(data(), index(), false), std::vector<std::string>{});
        reopen();
        ASSERT_TRUE(post("last\r"));
        closeBase();
        EXPECT_EQ(baseFaults(data(), index(), true, c.appends), std::vector<std::string>{});
      }
      writeFile("echo.sqd", d);
      writeFile("echo.sqi", ix);
      reopen();
      for (const auto& [uid, text] : messages(area())) {
        bool known =
            (before.count(uid) != 0 && before[uid] == text) || (after.count(uid) != 0 && after[uid] == text);
        EXPECT_TRUE(known) << uid << ": " << text;
      }
      EXPECT_EQ(area().messageCount(), static_cast<int32_t>(area().base().indexCount()));
      // The next post, killed at each of its writes in turn, and the one after it.
      faulty.resetCounts();
      closeBase();
      for (int next = 1;; ++next) {
        SCOPED_TRACE("next post killed at change " + std::to_string(next));
        writeFile("echo.sqd", d);
        writeFile("echo.sqi", ix);
        reopen();
        std::map<int32_t, std::string> kept = messages(area());
        faulty.resetCounts();
        faulty.killAt(next);
        bool killed = !post("next\r");
        int tried = faulty.changes();
        if (killed) {
          kill();
          EXPECT_EQ(baseFaults(data(), index(), false), std::vector<std::string>{});
          reopen();
        } else {
          faulty.heal();
        }
        ASSERT_TRUE(post("last\r")) << std::hex << area().status().code;
        std::map<int32_t, std::string> now = messages(area());
        closeBase();
        EXPECT_EQ(baseFaults(data(), index(), true, c.appends), std::vector<std::string>{});
        for (const auto& [uid, text] : kept) EXPECT_EQ(now[uid], text) << uid;
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(now.rbegin()->second, "last\n");
        // The killed post is there whole once its index entry was written.
        std::vector<std::string> news;
        for (const auto& [uid, text] : now)
          if (kept.count(uid) == 0) news.push_back(text);
        if (killed && news.size() == 1) news.insert(news.begin(), "next\n");
        EXPECT_EQ(news, (std::vector<std::string>{"next\n", "last\n"}));
        if (!killed || next > tried) break;
      }
    }
  }
}

// Every call of every operation that a post, a post into a free frame and a
// delete make fails in turn: once (EIO), or as a disk that fills up in the
// middle of a write. Each time the answer is true and the base holds the
// change, or false and every file is byte for byte as before, and the base
// takes the next post. Where the undo itself cannot write, the area says the
// base may be damaged, and the next open still finds a sound base.
TEST_F(SquishAreaTest, AFailedOperationLeavesTheBaseAsItWas) {
  useMemory();
  using platform::testing::FsOp;
  constexpr FsOp kOps[] = {FsOp::kOpen,  FsOp::kRead,      FsOp::kWrite, FsOp::kSeek, FsOp::kTruncate,
                           FsOp::kClose, FsOp::kFindFiles, FsOp::kStat,  FsOp::kSize};
  struct Row {
    const char* what;
    std::vector<int32_t> removed;  // of the five messages posted first
    std::function<bool(SquishArea&)> op;
    bool appends = true;  // a stopped undo leaves every frame of the list indexed once mended
  };
  const Row rows[] = {
      {"append at the end",
       {},
       [this](SquishArea& a) { return post(std::string(900, 'n') + "\r", "All", &a); }},
      {"append into a free frame", {2}, [this](SquishArea& a) { return post("n\r", "All", &a); }},
      {"delete",
       {},
       [](SquishArea& a) {
         a.seekNumber(3);
         return a.currentNumber() == 3 && a.deleteMessage();
       },
       false},
  };
  platform::testing::FaultyFileSystem faulty(memory_);
  install(faulty);
  std::map<std::string, std::string> before;
  auto seed = [&] {
    for (const auto& [name, bytes] : before) writeFile(name, bytes);
  };
  // The operation on an area opened for it: whether it went through, and
  // whether the area said the base may be damaged. (A close that fails
  // after it is reported, and changes nothing the operation did.)
  auto run = [&](const Row& row) {
    SquishArea a(env());
    bool ok = a.openArea(path("echo")) && row.op(a);
    bool damaged = a.status().mayBeDamaged;
    a.closeArea();
    return std::make_pair(ok, damaged);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    closeBase();
    removeFile("echo.sqd");
    removeFile("echo.sqi");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(post(std::string(100 + 50 * i, 'm') + "\r"));
    for (int32_t uid : row.removed) remove(uid);
    closeBase();
    before = files();
    faulty.resetCounts();
    ASSERT_TRUE(run(row).first);
    const int changed = area().messageCount();
    closeBase();
    seed();
    int counts[std::size(kOps)];
    for (std::size_t i = 0; i < std::size(kOps); ++i) counts[i] = faulty.calls(kOps[i]);
    auto check = [&](const std::string& what, const std::function<void()>& arm, bool mayDamage) {
      SCOPED_TRACE(what);
      seed();
      faulty.resetCounts();
      arm();
      auto [ok, damaged] = run(row);
      faulty.heal();
      if (ok) {
        reopen();
        EXPECT_EQ(area().messageCount(), changed);
        closeBase();
        EXPECT_EQ(baseFaults(data(), index(), true), std::vector<std::string>{});
      } else if (!damaged) {
        const std::map<std::string, std::string> now = files();
        std::string differing;
        for (const auto& [name, bytes] : now)
          if (before.count(name) == 0 || before.at(name) != bytes) differing += " " + name;
        for (const auto& [name, bytes] : before)
          if (now.count(name) == 0) differing += " " + name + " (gone)";
        EXPECT_EQ(differing, "") << "a failed operation changed the base";
        EXPECT_FALSE(damaged);
      } else {
        EXPECT_TRUE(mayDamage) << "an undo failed on a sound disk";
        EXPECT_EQ(baseFaults(data(), index(), false), std::vector<std::string>{});
      }
      reopen();
      EXPECT_TRUE(post("next\r")) << std::hex << area().status().code;
      closeBase();
      EXPECT_EQ(baseFaults(data(), index(), true, row.appends), std::vector<std::string>{});
    };
    for (std::size_t i = 0; i < std::size(kOps); ++i) {
      for (int nth = 1; nth <= counts[i]; ++nth) {
        check(
            std::to_string(static_cast<int>(kOps[i])) + " #" + std::to_string(nth),
            [&] { faulty.failCall(kOps[i], nth, EIO); }, false);
      }
    }
    for (int nth = 1; nth <= counts[2]; ++nth) {
      check(
          "a torn write #" + std::to_string(nth),
          [&] {
            faulty.tearWrites(7);
            faulty.failCall(FsOp::kWrite, nth, ENOSPC);
          },
          false);
      check(
          "every write from #" + std::to_string(nth), [&] { faulty.failCall(FsOp::kWrite, nth, EIO, true); },
          true);
    }
  }
}

// An area that keeps going after an operation failed and was undone works
// from what the files hold again: the frames that the undo put back are
// read as they are now, not as the failed operation had written them. For
// every write of an append at the end, into a free frame, a move and a
// delete, failed in turn, the same open then posts, rewrites and deletes,
// and the base is sound with just those changes.
TEST_F(SquishAreaTest, AnOpenAreaGoesOnSoundlyAfterAnUndoneOperation) {
  useMemory();
  auto append = [this](std::size_t length) { return appendOp(length, 'f'); };
  const auto rewrite = &SquishAreaTest::rewriteOp;
  const auto erase = &SquishAreaTest::eraseOp;
  const struct {
    const char* what;
    Op failing;
  } rows[] = {
      {"append at the end", append(200)},
      {"append into a free frame", append(10)},
      {"rewrite that moves the last message", rewrite(4, 200)},
      {"delete of the last message", erase(4)},
  };
  // The text of every message, by unique id (kludges left out).
  auto texts = [](SquishArea& a) {
    std::map<int32_t, std::string> all;
    for (a.seekNumber(0); a.seekFound(); a.seekNext()) {
      EXPECT_TRUE(a.readMessage()) << a.currentNumber();
      std::string text;
      a.body().seek(0);
      Str255 l;
      while (!a.body().atEnd()) {
        a.body().readLine(&l);
        if (!l.view().starts_with('\x01')) text += l.str();
      }
      all[a.currentNumber()] = text;
    }
    return all;
  };
  platform::testing::FaultyFileSystem faulty(memory_);
  install(faulty);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("write " + std::to_string(nth) + " failed");
      closeBase();
      removeFile("echo.sqd");
      removeFile("echo.sqi");
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(post(std::string(20 + 40 * i, 'm') + "\r"));
      remove(2);  // a free frame
      reopen();
      std::map<int32_t, std::string> expected = texts(area());
      faulty.resetCounts();
      faulty.failCall(platform::testing::FsOp::kWrite, nth, EIO);
      const bool failed = !row.failing(area());
      faulty.heal();
      if (!failed) {
        closeBase();
        break;  // every write of the operation has failed once
      }
      EXPECT_FALSE(area().status().mayBeDamaged);
      EXPECT_EQ(texts(area()), expected);
      // The same open goes on.
      ASSERT_TRUE(post("after\r"));
      const int32_t after = area().highNumber() - 1;
      ASSERT_TRUE(rewrite(3, 180)(area()));  // moves
      ASSERT_TRUE(erase(1)(area()));
      ASSERT_TRUE(post("last\r"));
      expected.erase(1);
      expected[after] = "after";
      expected[3] = std::string(180, 'r');
      expected[after + 1] = "last";
      EXPECT_EQ(texts(area()), expected);
      closeBase();
      EXPECT_EQ(baseFaults(data(), index(), true), std::vector<std::string>{});
      reopen();
      EXPECT_EQ(area().repairNote(), "");
      EXPECT_EQ(texts(area()), expected);
      closeBase();
    }
  }
}

// What a kill leaves at the end of the message list, a frame linked after
// the last indexed one, is mended by the next open and said in repairNote():
// the message of a stopped append is indexed, the frame a stopped delete
// let go is unlinked. What a sound base or another writer may leave is
// never touched, and the open reads as much of a big base as of a small one.
TEST_F(SquishAreaTest, TheOpenMendsWhatAKillLeftAtTheEndOfTheList) {
  useMemory();
  platform::testing::FaultyFileSystem faulty(memory_);
  install(faulty);
  auto erase = [this](int32_t uid) { return eraseOp(uid)(area()); };
  struct Row {
    const char* what;
    int messages;              // posted first
    std::function<bool()> op;  // then killed before its change killAt
    int killAt;
    const char* repair;              // what the open says; "" for nothing
    std::vector<std::string> texts;  // the messages afterwards
  };
  const Row rows[] = {
      // An append's changes: the frame, the last frame's link (the header's
      // first frame for an empty list), the index entry, the header.
      {"append killed before its index entry",
       2,
       [this] { return post("new\r"); },
       3,
       "a message that a run stopped before indexing was indexed (unique id 3)",
       {"m0", "m1", "new"}},
      {"append to an empty base killed before its index entry",
       0,
       [this] { return post("new\r"); },
       3,
       "a message that a run stopped before indexing was indexed (unique id 1)",
       {"new"}},
      {"append killed before its link", 2, [this] { return post("new\r"); }, 2, "", {"m0", "m1"}},
      {"append killed before its header", 2, [this] { return post("new\r"); }, 4, "", {"m0", "m1", "new"}},
      // A delete of the last message: the header, the index cut, the header
      // (the last frame), the link.
      {"delete of the last message killed after its index cut",
       3,
       [&] { return erase(3); },
       3,
       "a frame that a stopped run left linked but not indexed was unlinked",
       {"m0", "m1"}},
      {"delete of the only message killed after its index cut",
       1,
       [&] { return erase(1); },
       3,
       "a frame that a stopped run left linked but not indexed was unlinked",
       {}},
  };
  auto texts = [this] {
    std::vector<std::string> all;
    for (area().seekNumber(0); area().seekFound(); area().seekNext()) {
      EXPECT_TRUE(area().readMessage());
      std::string text;
      Str255 line;
      while (!area().body().atEnd()) {
        area().body().readLine(&line);
        if (!line.view().starts_with('\x01')) text += line.str();
      }
      all.push_back(text);
    }
    return all;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    closeBase();
    removeFile("echo.sqd");
    removeFile("echo.sqi");
    area();
    for (int i = 0; i < row.messages; ++i) ASSERT_TRUE(post("m" + std::to_string(i) + "\r"));
    reopen();
    faulty.killAt(row.killAt);
    EXPECT_FALSE(row.op());
    closeBase();
    faulty.heal();
    const std::string killedData = data(), killedIndex = index();
    faulty.resetCounts();
    reopen();
    const std::string said = area().repairNote();
    EXPECT_EQ(said, row.repair);
    if (said.empty()) {
      EXPECT_EQ(faulty.changes(), 0) << "an open without a mend changed the base";
    }
    EXPECT_EQ(texts(), row.texts);
    EXPECT_EQ(area().messageCount(), static_cast<int32_t>(row.texts.size()));
    ASSERT_TRUE(post("next\r"));
    closeBase();
    EXPECT_EQ(baseFaults(data(), index(), true), std::vector<std::string>{});
    // Mended once: the next open finds nothing to do.
    reopen();
    EXPECT_TRUE(area().repairNote().empty());
    closeBase();
  }
  // A frame the index names but the counts do not (another writer's
  // header still to come), a header whose last frame lags, free frames:
  // sound, and left as they are.
  closeBase();
  removeFile("echo.sqd");
  removeFile("echo.sqi");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(post("m" + std::to_string(i) + "\r"));
  remove(2);
  closeBase();
  std::string d = data();
  putLe(&d, 4, getLe(d, 4) - 1);  // one message fewer counted
  putLe(&d, 108, 0);              // the last frame lost
  writeFile("echo.sqd", d);
  // The list in another order than the index: the last indexed message
  // first, the one before it last.
  const uint32_t third = framePos(2), fourth = framePos(3), first = getLe(d, 104);
  const uint32_t second = getLe(d, first + 4);
  ASSERT_EQ(getLe(d, second + 4), third);
  putLe(&d, second + 4, fourth);
  putLe(&d, fourth + 8, second);
  putLe(&d, fourth + 4, third);
  putLe(&d, third + 8, fourth);
  putLe(&d, third + 4, 0);
  writeFile("echo.sqd", d);
  const std::map<std::string, std::string> sound = files();
  faulty.resetCounts();
  reopen();
  EXPECT_TRUE(area().repairNote().empty());
  closeBase();
  EXPECT_TRUE(files() == sound);
  EXPECT_EQ(faulty.changes(), 0);
  // The open reads the same whatever the number of messages.
  auto readsOfAnOpen = [&] {
    faulty.resetCounts();
    reopen();
    closeBase();
    return faulty.calls(platform::testing::FsOp::kRead);
  };
  closeBase();
  removeFile("echo.sqd");
  removeFile("echo.sqi");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(post("few\r"));
  const int small = readsOfAnOpen();
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(post("more\r"));
  closeBase();
  EXPECT_EQ(readsOfAnOpen(), small);
}

// A run that makes the base and posts into it, killed before each of its
// changes: the next run opens or makes the base, posts, and leaves a
// settled base with its message (and the killed run's, once indexed).
TEST_F(SquishAreaTest, AKillDuringCreationLeavesWhatTheNextRunOpensOrMakes) {
  useMemory();
  platform::testing::FaultyFileSystem faulty(memory_);
  install(faulty);
  auto runPost = [this](const std::string& text) {
    std::unique_ptr<MsgArea> opened;
    bool ok = openAreaById(&opened, "S" + path("echo"), env());
    if (ok) ok = post(text, "All", static_cast<SquishArea*>(opened.get()));
    return closeAreaById(&opened) && ok;
  };
  ASSERT_TRUE(runPost("first\r"));
  const int changes = faulty.changes();
  for (int nth = 1; nth <= changes; ++nth) {
    SCOPED_TRACE("killed before change " + std::to_string(nth) + " of " + std::to_string(changes));
    closeBase();
    removeFile("echo.sqd");
    removeFile("echo.sqi");
    faulty.killAt(nth);
    EXPECT_FALSE(runPost("killed\r"));
    faulty.heal();
    ASSERT_TRUE(runPost("next\r"));
    EXPECT_EQ(baseFaults(data(), index(), true), std::vector<std::string>{});
    reopen();
    EXPECT_TRUE(area().messageCount() == 1 || area().messageCount() == 2) << area().messageCount();
    closeBase();
  }
}

// A zero last frame beside a valid first one must not be taken for an empty list. An append that
// did so would make the new frame the first one and drop both old messages from the list.
TEST_F(SquishAreaTest, AHeaderWithoutItsLastFrameKeepsTheListWhole) {
  ASSERT_TRUE(post("one\r"));
  ASSERT_TRUE(post("two\r"));
  closeBase();
  std::string d = data();
  putLe(&d, 108, 0);  // the last frame lost, the first one kept
  writeFile("echo.sqd", d);
  reopen();
  ASSERT_TRUE(post("three\r"));
  closeBase();
  d = data();
  EXPECT_EQ(baseFaults(d, index(), true), std::vector<std::string>{});
  EXPECT_EQ(getLe(d, 104), framePos(0));
  // The new frame hangs on the second message, so the append found the true end of the list.
  EXPECT_EQ(getLe(d, framePos(1) + 4), framePos(2));
}

// --- Other writers ---------------------------------------------------------------------

// Another process that holds a write lock on a file until it is told to let
// go (or killed).
class LockHolder {
 public:
  explicit LockHolder(const std::string& file) {
    // The child reports on this pipe whether it has the lock; release_ carries the word to let go
    // in the other direction.
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release_), 0);
    // It takes a second process because fcntl locks belong to the process: a lock held by the test
    // itself would not conflict with the library's own.
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(file.c_str(), O_RDWR);
      // Zeroed start and length lock the file from its first byte to the end, however long it
      // grows.
      struct flock lk {};
      lk.l_type = F_WRLCK;
      lk.l_whence = SEEK_SET;
      // F_SETLK does not wait, so a lock that cannot be had is reported as 'n' and the parent does
      // not hang on it.
      char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lk) == 0) ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      char go = 0;
      (void)!::read(release_[0], &go, 1);
      ::_exit(0);
    }
    char ok = 0;
    // Blocks until the child has answered, so the lock is in place before the constructor returns.
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~LockHolder() { letGo(); }
  void letGo() {
    // Makes a second call do nothing, which the destructor needs after a test has let go by
    // itself.
    if (pid_ <= 0) return;
    char go = 'g';
    (void)!::write(release_[1], &go, 1);
    ::waitpid(pid_, nullptr, 0);
    ::close(release_[0]);
    ::close(release_[1]);
    // By now waitpid has seen the child end, and with it its lock, so the file is free when this
    // returns.
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int release_[2] = {-1, -1};
};

// The lock is tried on either file. It is released during the third sleep, so the attempt after
// that succeeds and the time slept is exactly three retry intervals. The clock is the fixture's,
// which counts the sleeps and calls back on each.
TEST_F(SquishAreaTest, WaitsForAnotherWriterThatLetsGo) {
  ASSERT_TRUE(post("first\r"));
  closeBase();
  for (const char* file : {"echo.sqd", "echo.sqi"}) {
    SCOPED_TRACE(file);
    LockHolder holder(path(file));
    long before = clock_.sleptMs();
    int sleeps = 0;
    clock_.onSleep([&](int) {
      if (++sleeps == 3) holder.letGo();
    });
    reopen();
    EXPECT_EQ(clock_.sleptMs() - before, 3 * kBaseLockRetryMs);
    EXPECT_TRUE(post("while locked\r"));
    closeBase();
    // The callback refers to holder and sleeps, which end with this round, so it has to go before
    // they do.
    clock_.onSleep(nullptr);
  }
  reopen();
  EXPECT_EQ(area().messageCount(), 3);
}

TEST_F(SquishAreaTest, GivesUpOnAWriterThatHoldsOn) {
  ASSERT_TRUE(post("first\r"));
  closeBase();
  std::map<std::string, std::string> before = files();
  LockHolder holder(path("echo.sqd"));
  long slept = clock_.sleptMs();
  std::unique_ptr<MsgArea> opened;
  EXPECT_FALSE(openAreaById(&opened, "S" + path("echo"), env()));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status().code, kSquishErrDataOpen);
  EXPECT_EQ(clock_.sleptMs() - slept, kBaseLockWaitMs);
  closeAreaById(&opened);
  holder.letGo();
  EXPECT_EQ(files(), before);
}

TEST_F(SquishAreaTest, AFileThatCannotBeOpenedIsNotWaitedFor) {
  ASSERT_TRUE(post("first\r"));
  closeBase();
  platform::testing::FaultyFileSystem faulty(posix());
  install(faulty);
  faulty.failOpen("echo.sqi", EACCES);  // refused to everyone, not held by a writer
  SquishArea a(env());
  long slept = clock_.sleptMs();
  EXPECT_FALSE(a.openArea(path("echo")));
  EXPECT_EQ(a.status().code, kSquishErrIndexOpen);
  EXPECT_EQ(clock_.sleptMs(), slept);
}

}  // namespace
}  // namespace msgbase
