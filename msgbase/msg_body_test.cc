#include "msgbase/msg_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/env.h"
#include "msgbase/text_buffer.h"
#include "msgbase/testing/library_env.h"
#include "msgbase/testing/stream_bytes.h"

namespace msgbase {
namespace {

using testing::LibraryTest;

// Line and kludge operations over an in-memory body.
class MsgBodyTest : public LibraryTest {
 protected:
  MsgBody& text(std::string_view bytes) {
    std::unique_ptr<TextBuffer> b = std::make_unique<TextBuffer>();
    b->write(bytes.data(), bytes.size());
    b->seek(0);
    body_.setStream(std::move(b));
    return body_;
  }
  std::string bodyBytes() { return testing::streamBytes(*body_.stream()); }
  std::vector<std::string> lines(std::size_t capacity) {
    std::vector<std::string> out;
    body_.seek(0);
    std::string line;
    while (!body_.atEnd()) {
      body_.readTextLine(&line, capacity);
      out.push_back(line);
    }
    return out;
  }
  MsgBody body_;
};

TEST_F(MsgBodyTest, ReadTextLineEndsAtCrNulOrTheEnd) {
  struct Case {
    std::string body;
    std::size_t capacity;
    std::vector<std::string> want;
  };
  // The case with a NUL gives its length, 8, explicitly; built from the bare literal, the string
  // would stop at the NUL and lose the second line.
  const Case cases[] = {
      {"one\rtwo\r", 256, {"one", "two"}},
      {"one\r\ntwo", 256, {"one", "two"}},                  // LF after CR passed over; last line without CR
      {"a\nb\rc", 256, {"a\nb", "c"}},                      // a lone LF is text
      {std::string("one\0two\r", 8), 256, {"one", "two"}},  // NUL ends a line too
      {"\r\r", 256, {"", ""}},
      {"abcdef\rg", 4, {"abc", "g"}},  // the rest of a long line is passed over
      {"\r\n\r\n", 256, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    text(c.body);
    EXPECT_EQ(c.want, lines(c.capacity));
  }
}

TEST_F(MsgBodyTest, LongLinesAreCutButReadToTheirEnd) {
  // 20000 characters need 20 reads of 1024 bytes, so both the cut and the search for the line end
  // have to work across chunks.
  std::string longLine(20000, 'x');
  MsgBody& t = text(longLine + "\r\n" + "next\r");
  Str255 line;
  t.readLine(&line);
  EXPECT_EQ(255u, line.size());
  t.readLine(&line);
  EXPECT_EQ("next", line);
  EXPECT_TRUE(t.atEnd());
  // A CR at a chunk boundary followed by LF in the next chunk.
  text(std::string(1023, 'y') + "\r\nz");
  // The 1023 characters and the CR fill the first chunk exactly. If the LF were missed, the second
  // line would come out as LF and z. Capacity 2000 keeps the first line from being cut.
  EXPECT_EQ((std::vector<std::string>{std::string(1023, 'y'), "z"}), lines(2000));
}

TEST_F(MsgBodyTest, KludgeInsertPoint) {
  struct Case {
    std::string body;
    int32_t want;
  };
  // The mark stands in a literal of its own wherever a letter from A to F follows, because a hex
  // escape takes in every hex digit after it. Each short kludge here is 3 bytes with its CR, so
  // two of them end at 6, and "text" with its CR plus one kludge ends at 8.
  const Case cases[] = {
      {"", 0},
      {"text\rmore\r", 10},  // no kludge: the end
      {"\x01"
       "A\r\x01"
       "B\rtext\r",
       6},  // after the first run
      {"text\r\x01"
       "A\rmore\r\x01"
       "B\rend\r",
       8},  // the first run may follow text
      {"\x01"
       "A\r\x01"
       "B\r",
       6},  // only kludges: the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.want, text(c.body).kludgeInsertPoint());
  }
}

TEST_F(MsgBodyTest, SetDeleteAndInsertKludges) {
  struct Case {
    const char* what;
    std::string body;
    void (*op)(MsgBody&);
    std::string want;
  };
  const Case cases[] = {
      {"set replaces only the first",
       "\x01"
       "A: 1\r\x01"
       "A: 2\rtext\r",
       [](MsgBody& a) {
         // The search stops at the first hit, so the second line with the same name must survive
         // unchanged.
         a.setKludge(Str255("\x01"
                            "A:"),
                     Str255("\x01"
                            "A: new"));
       },
       "\x01"
       "A: new\r\x01"
       "A: 2\rtext\r"},
      {"set inserts when missing",
       "\x01"
       "A: 1\rtext\r",
       [](MsgBody& a) {
         // The new line goes in at offset 6, right after the existing kludge and before the text,
         // which has to move back.
         a.setKludge(Str255("\x01"
                            "B:"),
                     Str255("\x01"
                            "B: 2"));
       },
       "\x01"
       "A: 1\r\x01"
       "B: 2\rtext\r"},
      {"set on an empty body", "",
       [](MsgBody& a) {
         // In an empty body the insert point 0 equals the size, so this takes the append path.
         a.setKludge(Str255("\x01"
                            "B:"),
                     Str255("\x01"
                            "B: 2"));
       },
       "\x01"
       "B: 2\r"},
      {"set replaces a CR LF line by a CR line",
       "\x01"
       "A: 1\r\ntext\r",
       [](MsgBody& a) {
         // The replaced range runs from 0 to 7 and includes the LF. Were the LF left behind, the
         // text would begin with it.
         a.setKludge(Str255("\x01"
                            "A:"),
                     Str255("\x01"
                            "A: 22"));
       },
       "\x01"
       "A: 22\rtext\r"},
      {"delete removes the line and its end",
       "\x01"
       "A: 1\r\x01"
       "B: 2\rtext\r",
       [](MsgBody& a) {
         a.deleteKludge(
             Str255("\x01"
                    "A:"));
       },
       "\x01"
       "B: 2\rtext\r"},
      {"delete of a missing name", "text\r",
       [](MsgBody& a) {
         // Without a hit no range is replaced, but the search still moves the position to the end,
         // which the check after each operation relies on.
         a.deleteKludge(
             Str255("\x01"
                    "A:"));
       },
       "text\r"},
      {"insert at the end of a body without kludges", "text\r",
       [](MsgBody& a) {
         a.insertKludge(
             Str255("\x01"
                    "K"));
       },
       "text\r\x01"
       "K\r"},
      {"names are case-sensitive",
       "\x01"
       "msgid: x\r",
       [](MsgBody& a) {
         // The lower-case line does not match and stays; the new one is added after it as part of
         // the same run.
         a.setKludge(Str255("\x01"
                            "MSGID:"),
                     Str255("\x01"
                            "MSGID: y"));
       },
       "\x01"
       "msgid: x\r\x01"
       "MSGID: y\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgBody& t = text(c.body);
    c.op(t);
    EXPECT_EQ(c.want, bodyBytes());
    // Checked before the extra line is written: an operation that stopped earlier in the stream
    // would make that line overwrite text.
    EXPECT_EQ(t.size(), t.pos());  // later lines append
    t.writeLine(Str255("after"));
    EXPECT_EQ(c.want + "after\r", bodyBytes());
  }
}

TEST_F(MsgBodyTest, FindKludgeGivesTheWholeLine) {
  MsgBody& t = text(
      "text\r\x01"
      "PID: x 1\r");
  Str255 line;
  EXPECT_TRUE(t.findKludge(Str255("\x01"
                                  "PID:"),
                           &line));
  EXPECT_EQ(
      "\x01"
      "PID: x 1",
      line);
  EXPECT_FALSE(t.findKludge(Str255("\x01"
                                   "TID:"),
                            &line));
  // The line still held the PID text from the hit before, so this shows that a miss clears it.
  EXPECT_EQ("", line);
  std::string small;
  // Capacity 4 keeps three characters, the mark and "PI", while the probe is widened to 6 to hold
  // the five-character name.
  EXPECT_TRUE(
      t.findKludgeText("\x01"
                       "PID:",
                       &small, 4));  // the name is matched in full anyway
  EXPECT_EQ(
      "\x01"
      "PI",
      small);
}

TEST_F(MsgBodyTest, HugeKludgeLinesAreReplacedWhole) {
  std::string huge =
      "\x01"
      "SEEN: " +
      std::string(20000, 's');
  MsgBody& t = text(
      "\x01"
      "MSGID: 2:5020/1 00000001\r" +
      huge + "\rtext\r");
  // The search keeps only the name, yet the range must cover all 20000 characters, or part of the
  // old line would remain as text.
  t.setKludgeText(
      "\x01"
      "SEEN:",
      "\x01"
      "SEEN: short");
  EXPECT_EQ(
      "\x01"
      "MSGID: 2:5020/1 00000001\r\x01"
      "SEEN: short\rtext\r",
      bodyBytes());
  // Now the replacement is far longer than the line it replaces, so the text after it survives
  // only because it was copied aside first.
  t.setKludgeText(
      "\x01"
      "SEEN:",
      huge);
  EXPECT_EQ(
      "\x01"
      "MSGID: 2:5020/1 00000001\r" +
          huge + "\rtext\r",
      bodyBytes());
  Str255 line;
  EXPECT_TRUE(t.findKludge(Str255("\x01"
                                  "SEEN:"),
                           &line));
  // The default capacity of 256 returns 255 characters of the long line.
  EXPECT_EQ(255u, line.size());
}

TEST_F(MsgBodyTest, AddressesComeFromTheKludgesLaterOnesWinning) {
  // The last FMPT stands inside a text line, not at its beginning, so its 7 must not replace the 9
  // set earlier.
  MsgBody& t = text(
      "\x01"
      "MSGID: 2:5020/100.3@fidonet 12345678\r\x01"
      "INTL 1:1/1 3:33/333\r\x01"
      "FMPT 9\r"
      "\x01"
      "TOPT 4\rbody \x01"
      "FMPT 7\r");
  platform::FidoAddr from{};
  t.scanAddressKludges(&from, nullptr);
  EXPECT_EQ((platform::FidoAddr{3, 33, 333, 9}), from);  // INTL keeps the MSGID point, FMPT sets it
  platform::FidoAddr to{};
  t.scanAddressKludges(nullptr, &to);
  // INTL gives 1:1/1 from its second word and leaves the point at 0, then TOPT sets it to 4. The
  // MSGID and FMPT lines do not touch the destination.
  EXPECT_EQ((platform::FidoAddr{1, 1, 1, 4}), to);
}

TEST_F(MsgBodyTest, OriginLineIsCutTo79Characters) {
  MsgBody& t = text("");
  t.writeOriginLine(platform::FidoAddr{2, 5020, 1, 0}, std::string(100, 'o'));
  std::string body = bodyBytes();
  ASSERT_EQ('\r', body.back());
  body.pop_back();
  EXPECT_EQ(79u, body.size());
  // The frame with this address takes 22 of the 79 characters, so 57 of the 100 remain. Point 0 is
  // not shown in the address, while point 2 below is.
  EXPECT_EQ(" * Origin: " + std::string(57, 'o') + " (2:5020/1)", body);
  text("").writeOriginLine(platform::FidoAddr{2, 5020, 1, 2}, "Home");
  EXPECT_EQ(" * Origin: Home (2:5020/1.2)\r", bodyBytes());
}

TEST_F(MsgBodyTest, SplitsLeadingKludgesFromTheText) {
  struct Case {
    const char* what;
    std::string body;
    std::size_t capacity;
    std::vector<std::string> kludges;
    int32_t textStart;
  };
  // Text starts count the full stored lines: 16 + 8 gives 24, and the cut kludge still counts 8
  // bytes although only 3 characters are returned. Kludges after the first text line are not
  // collected.
  const Case cases[] = {
      {"kludges then text",
       "\x01"
       "MSGID: 1:2/3 1\r\x01"
       "PID: x\rHello\r\x01"
       "LATE\r",
       256,
       {"\x01"
        "MSGID: 1:2/3 1",
        "\x01"
        "PID: x"},
       24},
      {"no kludges",
       "Hello\r\x01"
       "LATE\r",
       256,
       {},
       0},
      {"only kludges",
       "\x01"
       "A\r\x01"
       "B\r",
       256,
       {"\x01"
        "A",
        "\x01"
        "B"},
       6},
      {"CR LF line ends",
       "\x01"
       "A\r\ntext\r",
       256,
       {"\x01"
        "A"},
       4},
      {"an empty line ends the run",
       "\x01"
       "A\r\r\x01"
       "B\r",
       256,
       {"\x01"
        "A"},
       3},
      {"long kludges are cut, the text start is exact",
       "\x01"
       "ABCDEF\rt\r",
       4,
       {"\x01"
        "AB"},
       8},
      {"empty body", "", 256, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgBody& t = text(c.body);
    // The stale entry and the -1 show that both outputs are overwritten even when there are no
    // kludges.
    std::vector<std::string> kludges{"stale"};
    int32_t textStart = -1;
    t.splitLeadingKludges(c.capacity, &kludges, &textStart);
    EXPECT_EQ(c.kludges, kludges);
    EXPECT_EQ(c.textStart, textStart);
    EXPECT_EQ(c.body, bodyBytes());  // the body is left as it was
  }
}

TEST(MsgBodyWithoutStream, ReadsEmptyAndIgnoresWrites) {
  MsgBody b;
  b.writeLine(Str255("x"));
  // Without a stream this returns before any search, since replacing a range would need a stream
  // to work on.
  b.setKludgeText(
      "\x01"
      "A",
      "\x01"
      "A 1");
  EXPECT_TRUE(b.atEnd());
  EXPECT_EQ(0, b.size());
  std::vector<std::string> kludges;
  // Starts at 5 to show that the text start is set to 0 even without a stream.
  int32_t start = 5;
  b.splitLeadingKludges(256, &kludges, &start);
  EXPECT_TRUE(kludges.empty());
  EXPECT_EQ(0, start);
}

}  // namespace
}  // namespace msgbase
