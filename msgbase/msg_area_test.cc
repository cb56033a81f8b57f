#include "msgbase/msg_area.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "msgbase/msg_dir_area.h"
#include "msgbase/testing/library_env.h"
#include "platform/fatal_error.h"
#include "platform/testing/forwarding_file_system.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

// Kludge and line operations work on a MsgText over an in-memory body.
class MsgTextTest : public LibraryTest {
 protected:
  MsgText& text(std::string_view bytes) {
    std::unique_ptr<TextBuffer> b = newTextBuffer();
    b->write(bytes.data(), bytes.size());
    b->seek(0);
    text_ = std::make_unique<MsgText>(std::move(b));
    return *text_;
  }
  std::string bodyBytes() {
    ByteStream* b = text_->body();
    std::string out(static_cast<std::size_t>(b->getSize()), '\0');
    int32_t pos = b->getPos();
    b->seek(0);
    b->read(out.data(), out.size());
    b->seek(pos);
    return out;
  }
  std::vector<std::string> lines(std::size_t capacity) {
    std::vector<std::string> out;
    text_->textSeek(0);
    std::string line;
    while (!text_->textAtEnd()) {
      text_->readTextLine(&line, capacity);
      out.push_back(line);
    }
    return out;
  }
  std::unique_ptr<MsgText> text_;
};

TEST_F(MsgTextTest, ReadTextLineEndsAtCrNulOrTheEnd) {
  struct Case {
    std::string body;
    std::size_t capacity;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one\rtwo\r", 256, {"one", "two"}},
      {"one\r\ntwo", 256, {"one", "two"}},      // LF after CR passed over; last line without CR
      {"a\nb\rc", 256, {"a\nb", "c"}},          // a lone LF is text
      {std::string("one\0two\r", 8), 256, {"one", "two"}},  // NUL ends a line too
      {"\r\r", 256, {"", ""}},
      {"abcdef\rg", 4, {"abc", "g"}},           // the rest of a long line is passed over
      {"\r\n\r\n", 256, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    text(c.body);
    EXPECT_EQ(c.want, lines(c.capacity));
  }
}

TEST_F(MsgTextTest, LongLinesAreCutButReadToTheirEnd) {
  std::string longLine(20000, 'x');
  MsgText& t = text(longLine + "\r\n" + "next\r");
  Str255 line;
  t.readLine(&line);
  EXPECT_EQ(255u, line.size());
  t.readLine(&line);
  EXPECT_EQ("next", line);
  EXPECT_TRUE(t.textAtEnd());
  // A CR at a chunk boundary followed by LF in the next chunk.
  text(std::string(1023, 'y') + "\r\nz");
  EXPECT_EQ((std::vector<std::string>{std::string(1023, 'y'), "z"}), lines(2000));
}

TEST_F(MsgTextTest, KludgeInsertPoint) {
  struct Case {
    std::string body;
    int32_t want;
  };
  const Case cases[] = {
      {"", 0},
      {"text\rmore\r", 10},                           // no kludge: the end
      {"\x01" "A\r\x01" "B\rtext\r", 6},                  // after the first run
      {"text\r\x01" "A\rmore\r\x01" "B\rend\r", 8},       // the first run may follow text
      {"\x01" "A\r\x01" "B\r", 6},                        // only kludges: the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.want, text(c.body).kludgeInsertPoint());
  }
}

TEST_F(MsgTextTest, SetDeleteAndInsertKludges) {
  struct Case {
    const char* what;
    std::string body;
    void (*op)(MsgArea&);
    std::string want;
  };
  const Case cases[] = {
      {"set replaces only the first", "\x01" "A: 1\r\x01" "A: 2\rtext\r",
       [](MsgArea& a) { a.setKludge(Str255("\x01" "A:"), Str255("\x01" "A: new")); },
       "\x01" "A: new\r\x01" "A: 2\rtext\r"},
      {"set inserts when missing", "\x01" "A: 1\rtext\r",
       [](MsgArea& a) { a.setKludge(Str255("\x01" "B:"), Str255("\x01" "B: 2")); },
       "\x01" "A: 1\r\x01" "B: 2\rtext\r"},
      {"set on an empty body", "",
       [](MsgArea& a) { a.setKludge(Str255("\x01" "B:"), Str255("\x01" "B: 2")); }, "\x01" "B: 2\r"},
      {"set replaces a CR LF line by a CR line", "\x01" "A: 1\r\ntext\r",
       [](MsgArea& a) { a.setKludge(Str255("\x01" "A:"), Str255("\x01" "A: 22")); }, "\x01" "A: 22\rtext\r"},
      {"delete removes the line and its end", "\x01" "A: 1\r\x01" "B: 2\rtext\r",
       [](MsgArea& a) { a.deleteKludge(Str255("\x01" "A:")); }, "\x01" "B: 2\rtext\r"},
      {"delete of a missing name", "text\r", [](MsgArea& a) { a.deleteKludge(Str255("\x01" "A:")); }, "text\r"},
      {"insert at the end of a body without kludges", "text\r",
       [](MsgArea& a) { a.insertKludge(Str255("\x01" "K")); }, "text\r\x01" "K\r"},
      {"names are case-sensitive", "\x01" "msgid: x\r",
       [](MsgArea& a) { a.setKludge(Str255("\x01" "MSGID:"), Str255("\x01" "MSGID: y")); },
       "\x01" "msgid: x\r\x01" "MSGID: y\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgText& t = text(c.body);
    c.op(t);
    EXPECT_EQ(c.want, bodyBytes());
    EXPECT_EQ(t.textSize(), t.textPos());  // later lines append
    t.writeLine(Str255("after"));
    EXPECT_EQ(c.want + "after\r", bodyBytes());
  }
}

TEST_F(MsgTextTest, FindKludgeGivesTheWholeLine) {
  MsgText& t = text("text\r\x01" "PID: x 1\r");
  Str255 line;
  EXPECT_TRUE(t.findKludge(Str255("\x01" "PID:"), &line));
  EXPECT_EQ("\x01" "PID: x 1", line);
  EXPECT_FALSE(t.findKludge(Str255("\x01" "TID:"), &line));
  EXPECT_EQ("", line);
  std::string small;
  EXPECT_TRUE(t.findKludgeText("\x01" "PID:", &small, 4));  // the name is matched in full anyway
  EXPECT_EQ("\x01" "PI", small);
}

TEST_F(MsgTextTest, HugeKludgeLinesAreReplacedWhole) {
  std::string huge = "\x01" "SEEN: " + std::string(20000, 's');
  MsgText& t = text("\x01" "MSGID: 2:5020/1 00000001\r" + huge + "\rtext\r");
  t.setKludgeText("\x01" "SEEN:", "\x01" "SEEN: short");
  EXPECT_EQ("\x01" "MSGID: 2:5020/1 00000001\r\x01" "SEEN: short\rtext\r", bodyBytes());
  t.setKludgeText("\x01" "SEEN:", huge);
  EXPECT_EQ("\x01" "MSGID: 2:5020/1 00000001\r" + huge + "\rtext\r", bodyBytes());
  Str255 line;
  EXPECT_TRUE(t.findKludge(Str255("\x01" "SEEN:"), &line));
  EXPECT_EQ(255u, line.size());
}

TEST_F(MsgTextTest, FromAddressWritesMsgidFirstAndKeepsTheSerialOnRequest) {
  MsgText& t = text("");
  t.setFromAddress(platform::FidoAddr{2, 50, 1, 5}, true);
  std::string first = bodyBytes();
  ASSERT_EQ(std::string("\x01" "MSGID: 2:50/1.5 "), first.substr(0, 17));
  std::string serial = first.substr(17, 8);
  EXPECT_EQ(std::string::npos, serial.find_first_not_of("0123456789abcdef"));
  EXPECT_EQ(first.size(), 26u);
  EXPECT_EQ('\r', first.back());
  t.setFromAddress(platform::FidoAddr{2, 50, 7, 0}, false);
  EXPECT_EQ("\x01" "MSGID: 2:50/7 " + serial + "\r", bodyBytes());
  t.setFromAddress(platform::FidoAddr{2, 50, 7, 0}, true);
  EXPECT_NE("\x01" "MSGID: 2:50/7 " + serial + "\r", bodyBytes());
  // No INTL, FMPT or TOPT outside netmail.
  t.setToAddress(platform::FidoAddr{2, 50, 9, 3});
  EXPECT_EQ(std::string::npos, bodyBytes().find("INTL"));
}

TEST_F(MsgTextTest, NetmailAddressKludges) {
  MsgText& t = text("");
  t.setKindBits(kKindNetmail, true);
  t.setFromAddress(platform::FidoAddr{2, 50, 1, 5}, true);
  t.setToAddress(platform::FidoAddr{2, 50, 7, 0});
  t.writeLine(Str255("\x01" "PID: test"));
  std::string body = bodyBytes();
  std::string serial = body.substr(17, 8);
  EXPECT_EQ("\x01" "MSGID: 2:50/1.5 " + serial + "\r\x01" "INTL 2:50/7 2:50/1\r\x01" "FMPT 5\r\x01" "PID: test\r",
            body);
  // A destination point adds TOPT (after the run of kludges); a point 0
  // removes FMPT again.
  t.setToAddress(platform::FidoAddr{1, 2, 3, 4});
  t.setFromAddress(platform::FidoAddr{2, 50, 1, 0}, false);
  EXPECT_EQ("\x01" "MSGID: 2:50/1 " + serial + "\r\x01" "INTL 1:2/3 2:50/1\r\x01" "PID: test\r\x01" "TOPT 4\r",
            bodyBytes());
  platform::FidoAddr from, to;
  t.addresses(&from, &to);
  EXPECT_EQ((platform::FidoAddr{2, 50, 1, 0}), from);
  EXPECT_EQ((platform::FidoAddr{1, 2, 3, 4}), to);
}

TEST_F(MsgTextTest, AddressesComeFromTheKludgesLaterOnesWinning) {
  MsgText& t = text("\x01" "MSGID: 2:5020/100.3@fidonet 12345678\r\x01" "INTL 1:1/1 3:33/333\r\x01" "FMPT 9\r"
                    "\x01" "TOPT 4\rbody \x01" "FMPT 7\r");
  platform::FidoAddr from{7, 7, 7, 7};
  t.fromAddress(&from);
  EXPECT_EQ((platform::FidoAddr{3, 33, 333, 9}), from);  // INTL keeps the MSGID point, FMPT sets it
  platform::FidoAddr to;
  t.toAddress(&to);
  EXPECT_EQ((platform::FidoAddr{1, 1, 1, 4}), to);
}

TEST_F(MsgTextTest, OriginLineIsCutTo79Characters) {
  MsgText& t = text("");
  t.writeOriginLine(platform::FidoAddr{2, 5020, 1, 0}, std::string(100, 'o'));
  std::string body = bodyBytes();
  ASSERT_EQ('\r', body.back());
  body.pop_back();
  EXPECT_EQ(79u, body.size());
  EXPECT_EQ(" * Origin: " + std::string(57, 'o') + " (2:5020/1)", body);
  text("").writeOriginLine(platform::FidoAddr{2, 5020, 1, 2}, "Home");
  EXPECT_EQ(" * Origin: Home (2:5020/1.2)\r", bodyBytes());
}

TEST_F(MsgTextTest, KindBits) {
  MsgText& t = text("");
  t.setAreaKind(1);
  EXPECT_TRUE(t.hasKindBits(kKindEchomail));
  EXPECT_FALSE(t.hasKindBits(kKindNetmail));
  t.setKindBits(kKindNetmail | kKindLocal, true);
  EXPECT_TRUE(t.hasKindBits(kKindNetmail | kKindLocal));
  t.setAreaKind(0);
  EXPECT_TRUE(t.hasKindBits(kKindNetmail));
  EXPECT_FALSE(t.hasKindBits(kKindEchomail));
  EXPECT_FALSE(t.hasKindBits(kKindLocal));
}

TEST_F(MsgTextTest, OperationsOfAKindAreFatal217) {
  MsgText& t = text("x\r");
  const std::vector<std::pair<const char*, void (*)(MsgText&)>> ops = {
      {"startMessage", [](MsgText& m) { m.startMessage(); }},
      {"writeMessage", [](MsgText& m) { m.writeMessage(); }},
      {"openArea", [](MsgText& m) { m.openArea("x"); }},
      {"highNumber (through seekNext)", [](MsgText& m) { m.seekNext(); }},
      {"setFromName", [](MsgText& m) { m.setFromName(Str255("x")); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    try {
      op(t);
      ADD_FAILURE() << "returned";
    } catch (const platform::FatalError& e) {
      EXPECT_EQ(217, e.code);
    }
  }
}

TEST(AreaId, SplitSelectsTheKindByItsFirstCharacter) {
  struct Case {
    const char* id;
    AreaType kind;
    const char* path;
  };
  const Case cases[] = {
      {"F/fido/echo", AreaType::kMsgDir, "/fido/echo"}, {"m/fido/echo", AreaType::kMsgDir, "/fido/echo"},
      {"*/fido/echo", AreaType::kMsgDir, "/fido/echo"}, {"S/fido/sq/tics", AreaType::kSquish, "/fido/sq/tics"},
      {"s", AreaType::kSquish, ""},                     {"j", AreaType::kJam, ""},
      {"J/fido/jam/tics", AreaType::kJam, "/fido/jam/tics"}, {"X/fido/echo", AreaType::kNone, "X/fido/echo"},
      {"", AreaType::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    AreaType kind = AreaType::kMsgDir;
    Str255 path("old");
    splitAreaId(c.id, &kind, &path);
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.path, path);
  }
}

class OpenByIdTest : public LibraryTest {};

TEST_F(OpenByIdTest, UnknownAndMissingKindsConstructNothing) {
  for (const char* id : {"", "X/tmp/x", "J/tmp/jam"}) {
    SCOPED_TRACE(id);
    std::unique_ptr<MsgArea> area = std::make_unique<MsgText>(newTextBuffer());
    EXPECT_FALSE(createAreaObject(&area, id));
    EXPECT_EQ(nullptr, area);
    EXPECT_FALSE(openAreaById(&area, id));
    EXPECT_EQ(nullptr, area);
    EXPECT_FALSE(closeAreaById(&area));
    EXPECT_FALSE(disposeArea(&area));
  }
}

TEST_F(OpenByIdTest, OpensOrCreatesAMessageDirectory) {
  std::unique_ptr<MsgArea> area;
  ASSERT_TRUE(openAreaById(&area, "F" + path("echo/tics")));
  EXPECT_NE(nullptr, dynamic_cast<MsgDirArea*>(area.get()));
  EXPECT_TRUE(area->isOpen());
  EXPECT_EQ(path("echo/tics/"), area->areaPath());
  EXPECT_TRUE(dirExists(path("echo/tics")));
  EXPECT_TRUE(closeAreaById(&area));
  EXPECT_EQ(nullptr, area);
  dir_.write("echo/tics/7.msg", std::string(191, '\0'));
  ASSERT_TRUE(openAreaById(&area, "m" + path("echo/tics/")));
  EXPECT_EQ(7, area->highNumber());
  EXPECT_TRUE(closeAreaById(&area));
}

// Lists no directory: as a directory without read permission looks to a
// program that is not its owner.
class UnlistableFileSystem final : public platform::testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int findFiles(std::string_view, uint32_t, std::vector<platform::DirEntry>* out) override {
    out->clear();
    return EACCES;
  }
};

TEST_F(OpenByIdTest, NeverCreatesOverABaseThatExistsButDoesNotOpen) {
  posix().makeDir(path("echo"));
  dir_.write("echo/5.msg", std::string(191, '\0'));
  UnlistableFileSystem unlistable(posix());
  install(unlistable);
  std::unique_ptr<MsgArea> area;
  EXPECT_FALSE(openAreaById(&area, "F" + path("echo")));
  ASSERT_NE(nullptr, area);  // the object stays for the caller to dispose of
  EXPECT_EQ(MsgDirArea::kErrDirUnreadable, area->lastError());
  EXPECT_FALSE(area->isOpen());
  EXPECT_TRUE(closeAreaById(&area));
  install(posix());
  EXPECT_FALSE(dir_.exists("echo/2.msg"));
  EXPECT_EQ(std::string(191, '\0'), dir_.read("echo/5.msg"));
}

}  // namespace
}  // namespace msgbase
