#include "msgbase/msg_dir_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "msgbase/area_factory.h"
#include "msgbase/msg_addr.h"
#include "msgbase/msg_util.h"
#include "msgbase/env.h"
#include "msgbase/testing/library_env.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/mem_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

// Low byte first: 5020, which is 0x139C, becomes the bytes 9C 13.
std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// Fills with NUL, as the header's text fields are filled; a longer text would be cut to the width.
std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, '\0');
  return out;
}

MsgDateTime at(int year, int month, int day, int hour, int minute, int second) {
  return testing::dateTime(year, month, day, hour, minute, second);
}

class MsgDirAreaTest : public LibraryTest {
 protected:
  // The names in the area directory that match mask (hidden ones too).
  std::vector<std::string> names(const std::string& mask) {
    std::vector<platform::DirEntry> found;
    posix().findFiles(path("echo/" + mask), platform::kAttrAny, &found);
    std::vector<std::string> out;
    for (const auto& e : found) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // A fixed clock makes the dates and stamps in the stored header predictable: they follow from 5
  // January 2002, 13:07:09.
  MsgDirAreaTest() { setClock(2002, 1, 5, 13, 7, 9, 55); }

  // An open area over the directory "echo" (created when missing).
  MsgDirArea& area() {
    if (!area_) {
      area_ = std::make_unique<MsgDirArea>(env());
      EXPECT_TRUE(area_->createArea(path("echo")));
    }
    return *area_;
  }
  void reopen() {
    area_.reset();
    area_ = std::make_unique<MsgDirArea>(env());
    ASSERT_TRUE(area_->openArea(path("echo")));
  }
  void files(const std::vector<std::string>& names) {
    posix().makeDir(path("echo"));
    for (const std::string& n : names) dir_.write("echo/" + n, padded("", 191));
  }
  // The write path of the poster, for an echomail message.
  void post(const std::string& text) {
    MsgDirArea& a = area();
    ASSERT_TRUE(a.startMessage());
    a.setKindBits(kKindEchomail, true);
    a.setFromAddress(platform::FidoAddr{2, 5020, 1, 5}, true);
    a.setToAddress(platform::FidoAddr{2, 5020, 0, 0});
    a.setFromName(Str255("Sysop"));
    a.setToName(Str255("All"));
    a.setSubject(Str255("File echo report"));
    a.setAttribute(kAttrLocal, true);
    a.body().writeLine(
        Str255("\x01"
               "PID: Fennick"));
    a.body().write(text.data(), text.size());
    ASSERT_TRUE(a.writeMessage());
    ASSERT_TRUE(a.closeMessage());
  }

  // Declared before the area, so that it outlives the files the area holds.
  platform::testing::FaultyFileSystem faulty_{posix()};
  std::unique_ptr<MsgDirArea> area_;
};

TEST_F(MsgDirAreaTest, StoresTheMessageByteForByte) {
  std::string serial = serials_.next(clock_).str();  // the value the clock gives first
  serials_ = MsgidSerials();
  post("Hello\r");
  std::string header = padded("Sysop", 36) + padded("All", 36) + padded("File echo report", 72) +
                       padded("05 Jan 02  13:07:09", 20) + le16(0) /* timesRead */ + le16(0) /* destNode */ +
                       le16(1) /* origNode */ + le16(0) /* cost */ + le16(5020) /* origNet */ +
                       le16(5020) /* destNet */ + le16(0x2C25) + le16(0x68E4) /* written */ + le16(0x2C25) +
                       le16(0x68E4) /* arrived */ + le16(0) /* replyTo */ + le16(0x0100) /* attr */ +
                       le16(0) /* nextReply */;
  ASSERT_EQ(190u, header.size());
  std::string body =
      "\x01"
      "MSGID: 2:5020/1.5 " +
      serial +
      "\r\x01"
      "PID: Fennick\rHello\r";
  EXPECT_EQ(header + body + std::string(1, '\0'), dir_.read("echo/2.msg"));
}

TEST_F(MsgDirAreaTest, NumbersFollowTheFilesThere) {
  struct Case {
    std::vector<std::string> files;
    int32_t high, count;
    const char* next;  // nullptr: no message can be started
  };
  const Case cases[] = {
      {{}, 0, 0, "2.msg"},  // 1.msg is left to the tossers
      {{"1.msg"}, 1, 1, "2.msg"},
      {{"1.MSG", "5.MSG", "README.TXT"}, 5, 2, "6.msg"},
      {{"0.MSG", "ABC.MSG", "12A.MSG", "-4.msg", ".9.msg"}, 0, 0, "2.msg"},
      {{"7.Msg", "3.msg"}, 7, 2, "8.msg"},
      {{"2.msg", "02.msg", "002.MSG"}, 2, 1, "3.msg"},  // one number, however many names
      {{"99999999999.msg", "4.msg"}, 4, 1, "5.msg"},
      {{"70000.msg", "4.msg"}, 70000, 1, "70001.msg"},  // above the bit map: counted in highNumber only
      {{"2147483647.msg"}, INT32_MAX, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "empty" : c.files.front());
    area_.reset();
    posix().makeDir(path("echo"));
    std::vector<platform::DirEntry> old;
    posix().findFiles(path("echo/*.*"), platform::kAttrAny, &old);
    for (const auto& e : old) posix().remove(path("echo/" + e.name));
    files(c.files);
    reopen();
    EXPECT_EQ(c.high, area().highNumber());
    EXPECT_EQ(c.count, area().messageCount());
    if (c.next == nullptr) {
      EXPECT_FALSE(area().startMessage());
      EXPECT_EQ(MsgDirArea::kErrNoNumberLeft, area().status().code);
      continue;
    }
    ASSERT_TRUE(area().startMessage());
    EXPECT_TRUE(area().writeMessage());
    EXPECT_TRUE(dir_.exists("echo/" + std::string(c.next)));
  }
}

TEST_F(MsgDirAreaTest, ConsecutiveMessagesGetConsecutiveNumbers) {
  files({"3.MSG"});
  reopen();
  post("one\r");
  EXPECT_EQ(4, area().currentNumber());
  post("two\r");
  EXPECT_EQ(5, area().currentNumber());
  // The planted 3.MSG and the two posted messages, counted without another scan.
  EXPECT_EQ(3, area().messageCount());
  EXPECT_TRUE(dir_.exists("echo/4.msg"));
  EXPECT_TRUE(dir_.exists("echo/5.msg"));
  EXPECT_FALSE(dir_.exists("echo/4.MSG"));
}

TEST_F(MsgDirAreaTest, FileHoldsHeaderBodyAndOneNul) {
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  std::string body(100, 'b');
  a.body().write(body.data(), body.size());
  ASSERT_TRUE(a.writeMessage());
  std::string file = dir_.read("echo/2.msg");
  EXPECT_EQ(291u, file.size());
  EXPECT_EQ('\0', file.back());
  EXPECT_EQ(body, file.substr(190, 100));
  // Written again after the body got shorter, the file loses its old tail.
  a.body().seek(10);
  a.body().truncate();
  // The message has its number by now, so the same file is rewritten: 190, 10 and 1 make 201
  // bytes.
  ASSERT_TRUE(a.writeMessage());
  EXPECT_EQ(201u, dir_.read("echo/2.msg").size());
}

TEST_F(MsgDirAreaTest, DatesInTextAndStampForm) {
  struct Case {
    MsgDateTime d;
    const char* text;
  };
  // The text for 2100 would take 20 characters and leave no room for the NUL, so its last digit
  // goes.
  const Case cases[] = {
      {at(2002, 1, 5, 13, 7, 9), "05 Jan 02  13:07:09"},
      {at(1999, 12, 31, 23, 59, 58), "31 Dec 99  23:59:58"},
      {at(2002, 13, 5, 1, 2, 3), "05 ??? 02  01:02:03"},
      {at(2100, 1, 5, 13, 7, 9), "05 Jan 100  13:07:0"},  // cut to keep the NUL in 20 bytes
  };
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    a.setDateWritten(c.d);
    EXPECT_EQ(c.text, a.header().dateText);
    EXPECT_EQ(packStamp(c.d), a.header().writtenStamp);
    // The first write gives the message number 2; the later ones rewrite 2.msg in place with the
    // next date.
    ASSERT_TRUE(a.writeMessage());
    std::string file = dir_.read("echo/2.msg");
    // The date text follows the names and the subject: 36 + 36 + 72 = 144.
    EXPECT_EQ(padded(c.text, 20), file.substr(144, 20));
  }
  a.setDateWritten(at(1999, 12, 31, 23, 59, 58));
  // The low five bits count steps of two seconds, so 58 seconds are 29.
  EXPECT_EQ(29, a.header().writtenStamp.time & 0x1F);
  a.setDateArrived(at(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ("31 Dec 99  23:59:58", a.header().dateText);  // arrival leaves the text alone
  EXPECT_EQ(packStamp(at(2001, 2, 3, 4, 5, 6)), a.header().arrivedStamp);
}

TEST_F(MsgDirAreaTest, AttributeMapping) {
  struct Case {
    uint32_t value;
    uint16_t bit;
  };
  const Case cases[] = {
      {kAttrPrivate, 0x0001},
      {kAttrHold, 0x0200},
      {kAttrLocal, 0x0100},
      {kAttrFileRequest, 0x0800},
      {kAttrReturnReceiptRequest, 0x1000},
      {kAttrIsReturnReceipt, 0x2000},
      {kAttrAuditRequest, 0x4000},
      {kAttrUpdateRequest, 0x8000},
      {kAttrScanned, 0},
      {0x10000, 0},
      {0x0003, 0},
      {0x10001, 0x0001},  // only the low 16 bits are looked at
  };
  MsgDirArea& a = area();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Starting anew clears attrWord and the body, so no bit or kludge of the case before is left.
    // These messages are not written; the next start deletes their temporary files.
    ASSERT_TRUE(a.startMessage());
    a.setAttribute(c.value, true);
    EXPECT_EQ(c.bit, a.header().attrWord);
    if (c.bit != 0) {
      EXPECT_TRUE(a.hasAttribute(c.value));
      a.setAttribute(c.value, false);
      EXPECT_EQ(0, a.header().attrWord);
    }
    EXPECT_FALSE(a.hasAttribute(c.value));
  }
  // A value without a bit is looked for in the FLAGS kludge.
  a.body().writeLine(
      Str255("\x01"
             "FLAGS DIR sca"));
  // The word stands in small letters and is the second flag, so the search must ignore case and
  // pass over DIR.
  EXPECT_TRUE(a.hasAttribute(kAttrScanned));
  EXPECT_FALSE(a.hasAttribute(0x10000));
}

TEST_F(MsgDirAreaTest, LongFieldsStayInsideTheirWidths) {
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  a.setFromName(Str255(std::string(50, 'f')));
  // A name of exactly the field's width still loses its last character to the NUL.
  a.setToName(Str255(std::string(36, 't')));
  a.setSubject(Str255(std::string(255, 's')));
  ASSERT_TRUE(a.writeMessage());
  std::string file = dir_.read("echo/2.msg");
  EXPECT_EQ(padded(std::string(35, 'f'), 36), file.substr(0, 36));
  EXPECT_EQ(padded(std::string(35, 't'), 36), file.substr(36, 36));
  EXPECT_EQ(padded(std::string(71, 's'), 72), file.substr(72, 72));
  EXPECT_EQ(std::string(35, 'f'), a.fromName());
}

TEST_F(MsgDirAreaTest, AFailingWriteIsReported) {
  install(faulty_);
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  a.body().writeLine(Str255("text"));
  faulty_.failWrite(2, ENOSPC);  // the body, after the header
  EXPECT_FALSE(a.writeMessage());
  EXPECT_EQ(MsgDirArea::kErrWriteFailed, a.status().code);
  EXPECT_TRUE(a.writeMessage());  // the error state is cleared before each write
  EXPECT_EQ(190u + 5 + 1, dir_.read("echo/2.msg").size());
}

TEST_F(MsgDirAreaTest, AMessageFileThatCannotBeMadeLeavesItsNumberUnmarked) {
  install(faulty_);
  MsgDirArea& a = area();
  faulty_.failOpen(".tmp", EACCES);
  EXPECT_FALSE(a.startMessage());
  EXPECT_EQ(MsgDirArea::kErrCreateFailed, a.status().code);
  EXPECT_FALSE(a.messageExists(2));
  EXPECT_EQ(0, a.messageCount());
  EXPECT_EQ(nullptr, a.body().stream());
  EXPECT_FALSE(a.writeMessage());  // there is no message to write
  // The number is not handed out again; the next one works.
  faulty_.failOpen("", 0);
  ASSERT_TRUE(a.startMessage());
  EXPECT_EQ(3, a.currentNumber());
  ASSERT_TRUE(a.writeMessage());
  EXPECT_EQ(1, a.messageCount());
  EXPECT_TRUE(dir_.exists("echo/3.msg"));
}

TEST_F(MsgDirAreaTest, AMessageIsNumberedOnlyWhenWhole) {
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  a.body().writeLine(Str255("text"));
  // While it is written the message has a name that no tosser scans.
  EXPECT_TRUE(names("*.msg").empty());
  std::vector<std::string> temp = names("*.*");
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_TRUE(temp[0].starts_with(".fennick-")) << temp[0];
  // The number is chosen but not yet marked: the map changes after the rename.
  EXPECT_FALSE(a.messageExists(2));
  ASSERT_TRUE(a.writeMessage());
  EXPECT_EQ(names("*.*"), std::vector<std::string>{"2.msg"});
  EXPECT_TRUE(a.messageExists(2));
  EXPECT_EQ(190u + 5 + 1, dir_.read("echo/2.msg").size());
}

TEST_F(MsgDirAreaTest, ADanglingLinkAtTheNextNumberIsNeverWrittenThrough) {
  files({});
  // The link points to a file that is not there; an open that creates and follows links would make
  // it.
  ASSERT_EQ(symlink(path("outside").c_str(), path("echo/2.msg").c_str()), 0);
  reopen();
  post("Hello\r");
  EXPECT_EQ(3, area().currentNumber());
  EXPECT_TRUE(dir_.exists("echo/3.msg"));
  EXPECT_FALSE(dir_.exists("outside"));  // the link's target was never made
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and fail for want of a target.
  ASSERT_EQ(lstat(path("echo/2.msg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(MsgDirAreaTest, ANumberTakenBetweenScanAndWriteKeepsItsMessage) {
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  a.body().writeLine(Str255("ours"));
  // A tosser stores two messages meanwhile, one in capitals.
  dir_.write("echo/2.MSG", "tosser two");
  dir_.write("echo/3.msg", "tosser three");
  ASSERT_TRUE(a.writeMessage());
  ASSERT_TRUE(a.closeMessage());
  // startMessage chose 2; writing found 2 and 3 taken and moved on to 4.
  EXPECT_EQ(4, a.currentNumber());
  EXPECT_EQ(4, a.highNumber());
  EXPECT_EQ(dir_.read("echo/2.MSG"), "tosser two");
  EXPECT_EQ(dir_.read("echo/3.msg"), "tosser three");
  EXPECT_NE(dir_.read("echo/4.msg").find("ours\r"), std::string::npos);
  EXPECT_EQ(names("*.*"), (std::vector<std::string>{"2.MSG", "3.msg", "4.msg"}));
}

// A call failing while a new message is written: the write answers
// failure, no numbered file appears, and closing leaves nothing behind.
TEST_F(MsgDirAreaTest, AFailureBeforeTheNumberLeavesNoMessage) {
  using platform::testing::FsOp;
  struct Case {
    const char* what;
    FsOp op;
    int nth;
  };
  const Case cases[] = {
      {"the header", FsOp::kWrite, 1}, {"the body", FsOp::kWrite, 2},       {"the NUL", FsOp::kWrite, 3},
      {"the cut", FsOp::kTruncate, 1}, {"the file's sync", FsOp::kSync, 1}, {"the rename", FsOp::kRename, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    area_.reset();
    install(faulty_);
    MsgDirArea& a = area();
    ASSERT_TRUE(a.startMessage());
    a.body().writeLine(Str255("text"));
    faulty_.failCall(c.op, c.nth, EIO);
    EXPECT_FALSE(a.writeMessage());
    EXPECT_EQ(MsgDirArea::kErrWriteFailed, a.status().code);
    faulty_.heal();
    EXPECT_TRUE(names("*.msg").empty());
    EXPECT_FALSE(a.messageExists(2));
    EXPECT_TRUE(a.closeMessage());
    EXPECT_TRUE(names("*.*").empty());
  }
}

TEST_F(MsgDirAreaTest, AFailedDirectorySyncIsReportedWithTheMessageNumbered) {
  using platform::testing::FsOp;
  install(faulty_);
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  faulty_.failCall(FsOp::kSync, 2, EIO);  // the file's sync passes, the directory's fails
  EXPECT_FALSE(a.writeMessage());
  EXPECT_EQ(MsgDirArea::kErrWriteFailed, a.status().code);
  // Whole, numbered, and known to the area, so that the poster can take it out.
  EXPECT_TRUE(a.messageExists(2));
  EXPECT_EQ(191u, dir_.read("echo/2.msg").size());
  a.restorePosition(2);
  EXPECT_TRUE(a.deleteMessage());
  EXPECT_TRUE(names("*.*").empty());
}

TEST_F(MsgDirAreaTest, TheFileOfARunKilledMidMessageIsRemovedByTheNextOpen) {
  files({"2.msg"});
  pid_t pid = fork();
  if (pid == 0) {
    MsgDirArea killed(env());
    bool started = killed.openArea(path("echo")) && killed.startMessage();
    killed.body().writeLine(Str255("half a message"));
    _exit(started ? 0 : 1);  // no close, no destructor: as a kill leaves it
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(names("*.*").size(), 2u);  // 2.msg and the temporary file
  dir_.write("echo/notes.tmp", "not ours");
  reopen();
  EXPECT_EQ(names("*.*"), (std::vector<std::string>{"2.msg", "notes.tmp"}));
  EXPECT_EQ(2, area().highNumber());
}

TEST_F(MsgDirAreaTest, TheFileOfARunStillWritingStays) {
  // The in-memory file system holds a deny-write open like another
  // process's lock.
  platform::testing::MemFileSystem mem;
  ASSERT_TRUE(mem.makeDirs(path("echo")));
  ASSERT_TRUE(mem.setFile(path("echo/.fennick-7-1.tmp"), "left by a killed run"));
  ASSERT_TRUE(mem.setFile(path("echo/.fennick-8-1.tmp"), "being written"));
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(mem.open(path("echo/.fennick-8-1.tmp"), {platform::OpenMode::kReadWrite, true}, &held), 0);
  install(mem);
  MsgDirArea a(env());
  ASSERT_TRUE(a.openArea(path("echo")));
  EXPECT_FALSE(mem.file(path("echo/.fennick-7-1.tmp")).has_value());
  EXPECT_EQ(mem.file(path("echo/.fennick-8-1.tmp")), "being written");
}

TEST_F(MsgDirAreaTest, MessageFileMustBeOpen) {
  MsgDirArea& a = area();
  EXPECT_FALSE(a.writeMessage());
  EXPECT_EQ(MsgDirArea::kErrNoMessageFile, a.status().code);
  ASSERT_TRUE(a.startMessage());
  EXPECT_TRUE(a.closeMessage());
  a.restorePosition(12345);
  EXPECT_FALSE(a.readMessage());
  EXPECT_EQ(MsgDirArea::kErrNotInBase, a.status().code);
  EXPECT_FALSE(a.closeMessage());
  EXPECT_EQ(MsgDirArea::kErrNoMessageFile, a.status().code);
  EXPECT_FALSE(a.rewriteHeader());
}

TEST_F(MsgDirAreaTest, OpenAndCreate) {
  MsgDirArea a(env());
  EXPECT_FALSE(a.openArea(path("missing")));
  EXPECT_EQ(MsgDirArea::kErrDirMissing, a.status().code);
  EXPECT_FALSE(a.isOpen());
  EXPECT_FALSE(a.areaExists(path("missing")));
  EXPECT_TRUE(a.createArea(path("deep/er/dir")));
  EXPECT_TRUE(a.isOpen());
  EXPECT_TRUE(dirExists(env().fs, path("deep/er/dir")));
  EXPECT_EQ(path("deep/er/dir/"), a.areaPath());
  a.closeArea();
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ("", a.areaPath());
  // An empty path would be the root directory: it names no base.
  EXPECT_FALSE(a.openArea(""));
  EXPECT_FALSE(a.createArea(""));
  // A path that is a file cannot become a directory.
  dir_.write("plain", "x");
  EXPECT_FALSE(a.createArea(path("plain")));
  // A path that does not fit the stored path with its separator would be
  // cut to another directory: refused, and nothing is made.
  std::string outer = std::string(120, 'a');
  std::string longPath = path(outer + "/" + std::string(120, 'b') + "/" + std::string(60, 'c'));
  ASSERT_GT(longPath.size(), 255u);
  EXPECT_FALSE(a.createArea(longPath));
  EXPECT_FALSE(a.isOpen());
  EXPECT_FALSE(dirExists(env().fs, path(outer)));
  std::string fits = path(std::string(254 - path().size(), 'd'));
  EXPECT_TRUE(a.createArea(fits));
  EXPECT_EQ(fits + "/", a.areaPath());
}

TEST_F(MsgDirAreaTest, NoMessageIsStartedInAClosedArea) {
  MsgDirArea never(env());
  EXPECT_FALSE(never.startMessage());
  EXPECT_EQ(nullptr, never.body().stream());
  MsgDirArea& a = area();
  a.closeArea();
  EXPECT_FALSE(a.startMessage());  // its path is gone: the file would land in the working directory
  EXPECT_EQ(nullptr, a.body().stream());
}

TEST_F(MsgDirAreaTest, ReadsBackWhatItWrote) {
  post("Hello\rWorld\r");
  reopen();
  MsgDirArea& a = area();
  // The seek lands on the first message from 1 upwards, which is 2.
  a.seekNumber(1);
  ASSERT_TRUE(a.seekFound());
  EXPECT_EQ(2, a.currentNumber());
  ASSERT_TRUE(a.readMessage());
  EXPECT_EQ("Sysop", a.fromName());
  EXPECT_EQ("All", a.toName());
  EXPECT_EQ("File echo report", a.subject());
  platform::FidoAddr from, to;
  a.addresses(&from, &to);
  EXPECT_EQ((platform::FidoAddr{2, 5020, 1, 5}), from);
  EXPECT_EQ((platform::FidoAddr{2, 5020, 0, 0}), to);  // zone 2 where no kludge gives one
  MsgDateTime d;
  a.dateWritten(&d);
  EXPECT_EQ(9, d.second);
  EXPECT_EQ(2002, d.year);
  a.dateArrived(&d);
  // The arrival date is stored as a stamp alone, in steps of two seconds, so second 9 comes back
  // as 8.
  EXPECT_EQ(8, d.second);
  EXPECT_TRUE(a.hasAttribute(kAttrLocal));
  std::string text(static_cast<std::size_t>(a.body().size()), '\0');
  a.body().seek(0);
  a.body().read(text.data(), text.size());
  // The comparison starts at PID because the MSGID line before it holds a serial that this test
  // does not fix.
  EXPECT_EQ(
      "\x01"
      "PID: Fennick\rHello\rWorld\r",
      text.substr(text.find("\x01"
                            "PID")));
  // Reading the same message again closes it first and replaces the body, which now holds the
  // kludges alone.
  ASSERT_TRUE(a.readMessageHeader());
  text.assign(static_cast<std::size_t>(a.body().size()), '\0');
  a.body().seek(0);
  a.body().read(text.data(), text.size());
  EXPECT_EQ(0u, text.find("\x01"
                          "MSGID: 2:5020/1.5 "));
  // The last kludge takes 14 bytes with its leading byte and its CR, so finding it 14 from the end
  // shows that no line of the text followed.
  EXPECT_EQ(text.size() - 14, text.find("\x01"
                                        "PID: Fennick\r"));
  a.seekNext();
  EXPECT_FALSE(a.seekFound());
  a.seekNumber(2);
  a.seekPrev();
  EXPECT_FALSE(a.seekFound());
}

TEST_F(MsgDirAreaTest, SeekingPassesOverNumbersAboveTheBitMap) {
  // 61439 is the last number in the bit map. A walk that went on to the highest number would probe
  // more than two thousand million.
  files({"3.msg", "61439.msg", "70000.msg", "2147483647.msg"});
  reopen();
  std::vector<int32_t> seen;
  for (area().seekNumber(1); area().seekFound(); area().seekNext()) seen.push_back(area().currentNumber());
  EXPECT_EQ((std::vector<int32_t>{3, 61439}), seen);
}

TEST_F(MsgDirAreaTest, SeekingFromAnyNumber) {
  files({"3.msg", "61439.msg", "70000.msg"});
  reopen();
  struct Case {
    int32_t from;
    int32_t seekNumber, next, prev;  // where seekNumber(from), seekNext and seekPrev from `from` land
  };
  // No message has number 4, so from there the walk goes up to 61439 and down to 3. From INT32_MIN
  // and INT32_MAX a step taken in 32 bits would overflow.
  const Case cases[] = {
      {INT32_MIN, 3, 3, 0}, {-5, 3, 3, 0},
      {0, 3, 3, 0},         {1, 3, 3, 0},
      {3, 3, 61439, 0},     {4, 61439, 61439, 3},
      {61439, 61439, 0, 3}, {61440, 0, 0, 61439},
      {70000, 0, 0, 61439}, {INT32_MAX, 0, 0, 61439},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    MsgDirArea& a = area();
    a.seekNumber(c.from);
    EXPECT_EQ(c.seekNumber, a.currentNumber());
    // A seek moves the position, so it is put back before the next one.
    a.restorePosition(c.from);
    a.seekNext();
    EXPECT_EQ(c.next, a.currentNumber());
    a.restorePosition(c.from);
    a.seekPrev();
    EXPECT_EQ(c.prev, a.currentNumber());
  }
}

TEST_F(MsgDirAreaTest, AnUnreadableDirectoryIsNeitherOpenedNorCreatedOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  files({"5.msg"});
  ASSERT_EQ(0, ::chmod(path("echo").c_str(), 0300));  // may be written, not listed
  std::unique_ptr<MsgArea> a;
  EXPECT_FALSE(openAreaById(&a, "F" + path("echo"), env()));
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(MsgDirArea::kErrDirUnreadable, a->status().code);
  closeAreaById(&a);
  ::chmod(path("echo").c_str(), 0700);
  EXPECT_FALSE(dir_.exists("echo/2.msg"));
}

TEST_F(MsgDirAreaTest, ReadsTheDateForms) {
  struct Case {
    const char* text;
    MsgDateTime want;
  };
  const Case cases[] = {
      {"05 Jan 02  13:07:09", at(2002, 1, 5, 13, 7, 9)},
      {"05 Jan 02 13:07:09", at(2002, 1, 5, 13, 7, 9)},
      {"Sat  5 Jan 02 13:07", at(2002, 1, 5, 13, 7, 0)},
      {"05-01-02 13:07:09", at(2002, 1, 5, 13, 7, 9)},
      {"31 Dec 99  23:59:58", at(1999, 12, 31, 23, 59, 58)},
      {"05 Jan 2002 13:07:09", at(2002, 1, 5, 13, 7, 9)},  // a year of four digits is the year
      {"05-01-2002 13:07:09", at(2002, 1, 5, 13, 7, 9)},
      {"05 Jan 100  13:07:0", at(2100, 1, 5, 13, 7, 0)},  // as written for 2100
      {"garbage", at(2001, 2, 3, 4, 5, 6)},               // the stamp instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The stamp differs from the date texts, so a case shows which of the two was used. Its second
    // is even, as a stamp cannot hold an odd one.
    MsgStamp stamp = packStamp(at(2001, 2, 3, 4, 5, 6));
    // The file is put together by hand: 144 bytes of names and subject, 20 of date text, six
    // words, the written stamp and 10 more bytes make the 190 of the header.
    std::string file = std::string(144, 'n') + padded(c.text, 20) + std::string(12, '\0') + le16(stamp.date) +
                       le16(stamp.time) + std::string(10, '\0') + "body" + std::string(1, '\0');
    files({});
    dir_.write("echo/3.msg", file);
    reopen();
    area().seekNumber(3);
    ASSERT_TRUE(area().readMessage());
    MsgDateTime d;
    area().dateWritten(&d);
    EXPECT_EQ(c.want, d);
  }
}

TEST_F(MsgDirAreaTest, BadMessageFilesFailWithoutHarm) {
  files({});
  dir_.write("echo/3.msg", "short");
  dir_.write("echo/4.msg", padded("", 190));  // a header and nothing else
  std::string noNul = std::string(36, 'x') + std::string(154, '\0') + "end";
  dir_.write("echo/5.msg", noNul);
  reopen();
  MsgDirArea& a = area();
  a.seekNumber(3);
  EXPECT_FALSE(a.readMessage());
  EXPECT_EQ(MsgDirArea::kErrShortMessage, a.status().code);
  a.seekNumber(4);
  ASSERT_TRUE(a.readMessage());
  EXPECT_EQ(0, a.body().size());
  a.seekNumber(5);
  ASSERT_TRUE(a.readMessage());
  EXPECT_EQ(std::string(35, 'x'), a.fromName().str().substr(0, 35));  // a field without NUL ends at its width
  EXPECT_EQ(36u, a.fromName().size());
  EXPECT_EQ(3, a.body().size());  // a last byte that is not NUL is text
  a.restorePosition(9);
  EXPECT_FALSE(a.readMessage());
  EXPECT_EQ(MsgDirArea::kErrNotInBase, a.status().code);
}

TEST_F(MsgDirAreaTest, LargeBodiesAndLines) {
  MsgDirArea& a = area();
  ASSERT_TRUE(a.startMessage());
  a.setFromAddress(platform::FidoAddr{2, 5020, 1, 0}, true);
  // Longer than a Str255 can hold, hence the calls here and below that take a std::string.
  std::string kludge =
      "\x01"
      "X-LONG: " +
      std::string(20000, 'k');
  a.body().insertKludgeText(kludge);
  std::string chunk(65536, 'b');  // no CR anywhere
  // 160 chunks of 65536 are exactly 10 MiB; the kludges push the size above that.
  for (int i = 0; i < 160; ++i) a.body().write(chunk.data(), chunk.size());
  // The sender changes with the large text already in place; fromAddress must give node 2 after
  // the message is read back.
  a.setFromAddress(platform::FidoAddr{2, 5020, 2, 0}, false);
  ASSERT_TRUE(a.writeMessage());
  // Taken before the message is closed, which drops the body.
  int32_t bodySize = a.body().size();
  EXPECT_GT(bodySize, 10 * 1024 * 1024);
  ASSERT_TRUE(a.closeMessage());
  reopen();
  area().seekNumber(2);
  ASSERT_TRUE(area().readMessage());
  EXPECT_EQ(bodySize, area().body().size());
  std::string line;
  // The limit of 30000 leaves room for the whole line of 20009 characters.
  ASSERT_TRUE(
      area().body().findKludgeText("\x01"
                                   "X-LONG:",
                                   &line, 30000));
  EXPECT_EQ(kludge, line);
  platform::FidoAddr from;
  area().fromAddress(&from);
  EXPECT_EQ((platform::FidoAddr{2, 5020, 2, 0}), from);
}

TEST_F(MsgDirAreaTest, LastReadAndDelete) {
  post("x\r");
  MsgDirArea& a = area();
  EXPECT_EQ(0, a.lastRead(3));
  a.setLastRead(3, 17);
  // Entry 3 occupies bytes 6 and 7, so the file ends at 8.
  EXPECT_EQ(8u, dir_.read("echo/lastread").size());
  EXPECT_EQ(17, a.lastRead(3));
  EXPECT_EQ(0, a.lastRead(4));
  EXPECT_EQ(0, a.lastRead(-1));
  // Renamed to capitals, the file must be found and written again, not joined by a second one in
  // small letters.
  posix().rename(path("echo/lastread"), path("echo/LASTREAD"));
  a.setLastRead(0, 2);
  EXPECT_EQ(2, a.lastRead(0));
  EXPECT_FALSE(dir_.exists("echo/lastread"));
  a.restorePosition(2);
  EXPECT_TRUE(a.deleteMessage());
  EXPECT_FALSE(dir_.exists("echo/2.msg"));
  EXPECT_FALSE(a.messageExists(2));
  EXPECT_EQ(0, a.messageCount());
  // The number is no longer marked, so the second deletion stops before it reaches the disk.
  EXPECT_FALSE(a.deleteMessage());
}

// Every operation that writes, with one platform call failing: it answers
// failure, records its code, and leaves the base as it was where nothing
// was done.
TEST_F(MsgDirAreaTest, EachWritingOperationReportsAFailingCall) {
  using platform::testing::FsOp;
  struct Case {
    const char* what;
    FsOp op;
    int nth;  // counted from just before the operation
    bool (*run)(MsgDirArea&);
    int32_t error;
    bool (*undone)(MsgDirArea&, const platform::testing::TempDir&);
  };
  const Case cases[] = {
      {"create: the directory cannot be made", FsOp::kMakeDir, 1,
       [](MsgDirArea& a) { return a.createArea(a.areaPath().str() + "new/"); }, MsgDirArea::kErrDirMissing,
       [](MsgDirArea& a, const platform::testing::TempDir& d) { return !a.isOpen() && !d.exists("echo/new"); }},
      {"create: the directory cannot be listed", FsOp::kFindFiles, 1,
       [](MsgDirArea& a) { return a.createArea(a.areaPath().str()); }, MsgDirArea::kErrDirUnreadable,
       [](MsgDirArea& a, const platform::testing::TempDir&) { return !a.isOpen(); }},
      {"start: the message file cannot be made", FsOp::kOpen, 1, [](MsgDirArea& a) { return a.startMessage(); },
       MsgDirArea::kErrCreateFailed,
       [](MsgDirArea& a, const platform::testing::TempDir& d) {
         return a.messageCount() == 1 && !d.exists("echo/3.msg");
       }},
      {"write: the header", FsOp::kWrite, 1, [](MsgDirArea& a) { return a.writeMessage(); },
       MsgDirArea::kErrWriteFailed, nullptr},
      {"write: the final NUL", FsOp::kWrite, 3, [](MsgDirArea& a) { return a.writeMessage(); },
       MsgDirArea::kErrWriteFailed, nullptr},
      {"write: cutting the old tail", FsOp::kTruncate, 1, [](MsgDirArea& a) { return a.writeMessage(); },
       MsgDirArea::kErrWriteFailed, nullptr},
      {"write: seeking to the start", FsOp::kSeek, 1, [](MsgDirArea& a) { return a.writeMessage(); },
       MsgDirArea::kErrWriteFailed, nullptr},
      {"close: the message file", FsOp::kClose, 1, [](MsgDirArea& a) { return a.closeMessage(); },
       MsgDirArea::kErrCloseFailed,
       [](MsgDirArea& a, const platform::testing::TempDir&) { return a.body().stream() == nullptr; }},
      {"delete: the file stays", FsOp::kRemove, 1, [](MsgDirArea& a) { return a.deleteMessage(); },
       MsgDirArea::kErrDeleteFailed,
       [](MsgDirArea& a, const platform::testing::TempDir& d) {
         return a.messageExists(2) && a.messageCount() == 1 && d.exists("echo/2.msg");
       }},
      {"last read: the entry is not written", FsOp::kWrite, 1,
       [](MsgDirArea& a) { return a.setLastRead(1, 9); }, MsgDirArea::kErrLastReadFailed,
       [](MsgDirArea& a, const platform::testing::TempDir&) { return a.lastRead(1) == 5; }},
      {"last read: the file does not close", FsOp::kClose, 1, [](MsgDirArea& a) { return a.setLastRead(1, 9); },
       MsgDirArea::kErrLastReadFailed, nullptr},
      {"last read: the file opens in no way", FsOp::kOpen, 1, [](MsgDirArea& a) { return a.setLastRead(1, 9); },
       MsgDirArea::kErrLastReadFailed,
       [](MsgDirArea& a, const platform::testing::TempDir&) { return a.lastRead(1) == 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    area_.reset();
    posix().remove(path("echo/2.msg"));
    posix().remove(path("echo/lastread"));
    install(faulty_);
    MsgDirArea& a = area();
    ASSERT_TRUE(a.setLastRead(1, 5));
    ASSERT_TRUE(a.startMessage());
    a.body().writeLine(Str255("text"));
    ASSERT_TRUE(a.writeMessage());
    a.restorePosition(2);
    faulty_.failCall(c.op, c.nth, EIO, true);  // a retry, such as create after open, fails too
    EXPECT_FALSE(c.run(a));
    EXPECT_EQ(c.error, a.status().code);
    faulty_.heal();
    if (c.undone != nullptr) {
      EXPECT_TRUE(c.undone(a, dir_));
    }
    install(posix());
    area_.reset();
  }
}

}  // namespace
}  // namespace msgbase
