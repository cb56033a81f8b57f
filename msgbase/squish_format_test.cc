/*
 * Pins the disk layout of the four Squish records, the refusal of short input and the name hash.
 * The layout tests build the wanted bytes by hand with le and padded, not with the encoders, so
 * that an encoder and a decoder wrong in the same way cannot hide each other. The base and message
 * header tests then decode those bytes and encode them again, which compares the decoded fields in
 * one step.
 */
#include "msgbase/squish_format.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "msgbase/msg_attributes.h"

namespace msgbase {
namespace {

// Little-endian bytes of a value, as the layout tables give them.
std::string le(uint32_t v, int width) {
  std::string s;
  for (int i = 0; i < width; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string padded(std::string_view s, std::size_t width) {
  std::string out(s);
  out.resize(width, '\0');
  return out;
}

template <std::size_t N>
std::string str(const std::array<uint8_t, N>& a) {
  return std::string(a.begin(), a.end());
}

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The frame positions, the limits and the next uid differ from one another, so two of them swapped
// in the code would change the bytes.
SquishBaseHeader sampleBaseHeader() {
  SquishBaseHeader h;
  h.messageCount = 2;
  h.highMessage = 2;
  h.skipMessages = 3;
  h.highWater = 4;
  h.nextUid = 7;
  h.baseName = "echo/r50stat";
  h.firstFrame = 256;
  h.lastFrame = 0x1234;
  h.firstFreeFrame = 0x2000;
  h.lastFreeFrame = 0x3000;
  h.endOfFile = 0x4000;
  h.maxMessages = 500;
  h.keepDays = 60;
  // Marks on the first and the last reserved byte, with 122 zeros between them, show that the area
  // is kept whole and does not end at a NUL.
  h.reserved2[0] = 0xAB;
  h.reserved2[123] = 0xCD;
  return h;
}

TEST(SquishFormatTest, BaseHeaderBytes) {
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> out{};
  encodeSquishBaseHeader(sampleBaseHeader(), out);
  std::string want = le(256, 2) + le(0, 2) + le(2, 4) + le(2, 4) + le(3, 4) + le(4, 4) + le(7, 4) +
                     padded("echo/r50stat", 80) + le(256, 4) + le(0x1234, 4) + le(0x2000, 4) + le(0x3000, 4) +
                     le(0x4000, 4) + le(500, 4) + le(60, 2) + le(28, 2) + "\xAB" + std::string(122, '\0') +
                     "\xCD";
  EXPECT_EQ(str(out), want);

  SquishBaseHeader back;
  ASSERT_TRUE(decodeSquishBaseHeader(out, &back));
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> again{};
  encodeSquishBaseHeader(back, again);
  EXPECT_EQ(again, out);
  EXPECT_EQ(back.baseName, "echo/r50stat");
  EXPECT_EQ(back.lastFreeFrame, 0x3000u);
}

TEST(SquishFormatTest, NewBaseHeaderHasTheCreationValues) {
  std::array<uint8_t, SquishBaseHeader::kEncodedSize> out{};
  encodeSquishBaseHeader(SquishBaseHeader{}, out);
  // The 18 zero bytes are reserved1 and the four numbers before nextUid (2 + 4 * 4); the 80 + 16
  // are the empty name and the four frame positions.
  std::string want = le(256, 2) + std::string(18, '\0') + le(1, 4) + std::string(80 + 16, '\0') + le(256, 4) +
                     le(65535, 4) + le(32767, 2) + le(28, 2) + std::string(124, '\0');
  EXPECT_EQ(str(out), want);
}

TEST(SquishFormatTest, FrameHeaderBytes) {
  SquishFrameHeader f;
  f.nextFrame = 0x11223344;
  f.prevFrame = 0x100;
  f.frameLength = 300;
  f.messageLength = 290;
  f.controlLength = 40;
  f.frameType = kSquishFreeFrame;
  std::array<uint8_t, SquishFrameHeader::kEncodedSize> out{};
  encodeSquishFrameHeader(f, out);
  // The id is spelled out as bytes, low byte first, so a changed kSquishFrameId fails here even
  // though encoder and decoder would still agree.
  EXPECT_EQ(str(out), "\x53\x44\xAE\xAF" + le(0x11223344, 4) + le(0x100, 4) + le(300, 4) + le(290, 4) +
                          le(40, 4) + le(1, 2) + le(0, 2));
  SquishFrameHeader back;
  ASSERT_TRUE(decodeSquishFrameHeader(out, &back));
  EXPECT_EQ(back.frameId, kSquishFrameId);
  EXPECT_EQ(back.nextFrame, 0x11223344u);
  EXPECT_EQ(back.frameType, kSquishFreeFrame);
}

TEST(SquishFormatTest, MessageHeaderBytes) {
  SquishMsgHeader h;
  h.attributes = kSquishAttrUidValid | 0x0100;
  h.fromName = "Sysop";
  h.toName = std::string(40, 'T');  // cut to 35 characters and its NUL
  h.subject = "Report";
  h.origin = platform::FidoAddr{2, 5020, 9999, 1};
  // A negative zone shows that the sign survives 16 bits: -1 is stored as 0xFFFF and must read
  // back as -1, not 65535.
  h.destination = platform::FidoAddr{-1, 0, 0, 0};
  h.dateWritten = MsgStamp{0x2C25, 0x68E4};
  h.dateArrived = MsgStamp{0x2C26, 0x0001};
  // Stored as two's complement: 65536 - 60 = 65476 = 0xFFC4.
  h.utcOffset = -60;
  h.replyTo = 9;
  // Only the last of the nine slots is set, so the wanted bytes have 8 * 4 = 32 zeros before it; a
  // loop that stopped early would lose the 10.
  h.replies[8] = 10;
  h.uid = 42;
  h.dateText = "05 Jan 02  13:07:09";
  std::array<uint8_t, SquishMsgHeader::kEncodedSize> out{};
  encodeSquishMsgHeader(h, out);
  std::string want = le(0x20100, 4) + padded("Sysop", 36) + padded(std::string(35, 'T'), 36) +
                     padded("Report", 72) + le(2, 2) + le(5020, 2) + le(9999, 2) + le(1, 2) + le(0xFFFF, 2) +
                     std::string(6, '\0') + le(0x2C25, 2) + le(0x68E4, 2) + le(0x2C26, 2) + le(1, 2) +
                     le(0xFFC4, 2) + le(9, 4) + std::string(32, '\0') + le(10, 4) + le(42, 4) +
                     padded("05 Jan 02  13:07:09", 20);
  EXPECT_EQ(str(out), want);

  SquishMsgHeader back;
  ASSERT_TRUE(decodeSquishMsgHeader(out, &back));
  EXPECT_EQ(back.toName, std::string(35, 'T'));
  EXPECT_EQ(back.destination.zone, -1);
  EXPECT_EQ(back.utcOffset, -60);
  EXPECT_EQ(back.replies[8], 10u);
  std::array<uint8_t, SquishMsgHeader::kEncodedSize> again{};
  encodeSquishMsgHeader(back, again);
  EXPECT_EQ(again, out);
}

TEST(SquishFormatTest, IndexEntryBytes) {
  std::array<uint8_t, SquishIndexEntry::kEncodedSize> out{};
  encodeSquishIndexEntry(SquishIndexEntry{0x01020304, 5, 0x682C}, out);
  EXPECT_EQ(str(out), "\x04\x03\x02\x01" + le(5, 4) + le(0x682C, 4));
  SquishIndexEntry back;
  ASSERT_TRUE(decodeSquishIndexEntry(out, &back));
  EXPECT_EQ(back, (SquishIndexEntry{0x01020304, 5, 0x682C}));
}

TEST(SquishFormatTest, TruncatedInputIsRefusedAndLeavesTheRecord) {
  // Filled with 0x7F, so a decoder that wrote to a record in spite of refusing it would replace
  // the 99 set below.
  std::string whole(256, '\x7F');
  // Each odd size is one byte short of a record (12, 28, 238, 256); 238 is exactly a message
  // header, where that decoder must begin to accept. The base header is refused in every round.
  for (std::size_t size : {std::size_t{0}, std::size_t{11}, std::size_t{27}, std::size_t{237}, std::size_t{238},
                           std::size_t{255}}) {
    SCOPED_TRACE(size);
    std::span<const uint8_t> in = bytes(whole).first(size);
    SquishBaseHeader base;
    base.nextUid = 99;
    SquishFrameHeader frame;
    frame.nextFrame = 99;
    SquishMsgHeader msg;
    msg.uid = 99;
    SquishIndexEntry entry{99, 99, 99};
    EXPECT_FALSE(decodeSquishBaseHeader(in, &base));
    EXPECT_EQ(base.nextUid, 99u);
    EXPECT_EQ(decodeSquishFrameHeader(in, &frame), size >= 28);
    EXPECT_EQ(decodeSquishMsgHeader(in, &msg), size >= 238);
    // At 238 and 255 the decode succeeds and overwrites uid, so the old value is expected only
    // below that.
    if (size < 238) {
      EXPECT_EQ(msg.uid, 99u);
    }
    EXPECT_EQ(decodeSquishIndexEntry(in, &entry), size >= 12);
  }
}

TEST(SquishFormatTest, TextFieldsEndAtTheirNulOrWidth) {
  std::string raw(238, 'x');  // no NUL anywhere: each field is its whole width
  SquishMsgHeader h;
  ASSERT_TRUE(decodeSquishMsgHeader(bytes(raw), &h));
  EXPECT_EQ(h.fromName, std::string(36, 'x'));
  EXPECT_EQ(h.subject, std::string(72, 'x'));
  EXPECT_EQ(h.dateText, std::string(20, 'x'));
}

TEST(SquishFormatTest, NameHash) {
  struct Case {
    const char* name;
    uint32_t hash;
  };
  // The empty name never enters the loop, and three letters stay below the top nibble; the longer
  // names are there to reach the fold and the final mask.
  const Case cases[] = {
      {"", 0},
      {"All", 0x682C},  // (('a' << 4) + 'l') << 4) + 'l'
      {"aLL", 0x682C},
      {"Sysop Of The Node", 0x6F00DFE5},           // the high nibble folded back
      {"Alexander Pavlovich Gribov", 0x7FF000F6},  // and the top bit cleared
      {"\x80\x81 Ivanov", 0x370D0D76},             // code page 866 letters count as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(squishNameHash(c.name), c.hash);
  }
}

}  // namespace
}  // namespace msgbase
