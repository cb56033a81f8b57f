/*
 * Pins the stored form of each JAM record by encoding known values and comparing the result with
 * bytes written out by hand, then decoding them again. The literal bytes matter because a round
 * trip alone would pass if encoder and decoder shared the same mistake. Damaged signatures and cut
 * subfields check the failure results, and tables of cases cover the checksum and the attribute
 * mapping.
 */
#include "msgbase/jam_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/msg_attributes.h"

namespace msgbase {
namespace {

// Callers with NUL bytes in their text pass a std::string built with an explicit length; a plain
// literal would end at the first NUL, right after "JAM".
std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(JamFormatTest, BaseHeaderBytesAndRoundTrip) {
  JamBaseHeader h;
  // Four different bytes, so a wrong byte order shows: stored as 44 33 22 11.
  h.dateCreated = 0x11223344;
  h.modCounter = 2;
  h.activeMsgs = 0x0102;
  h.baseMsgNum = 1;
  h.reserved[999] = 0x5A;  // bytes of other writers are kept
  std::array<uint8_t, JamBaseHeader::kEncodedSize> out{};
  encodeJamBaseHeader(h, out);
  // The signature and the five numbers, 4 + 5 * 4 = 24 bytes; the reserved block starts here.
  std::vector<uint8_t> head(out.begin(), out.begin() + 24);
  EXPECT_EQ(head, bytes(std::string("JAM\0"
                                    "\x44\x33\x22\x11"
                                    "\x02\0\0\0"
                                    "\x02\x01\0\0"
                                    "\xFF\xFF\xFF\xFF"
                                    "\x01\0\0\0",
                                    24)));
  // reserved[999] lands at 24 + 999 = 1023, the last byte of the record.
  EXPECT_EQ(out[1023], 0x5A);
  JamBaseHeader back;
  ASSERT_TRUE(decodeJamBaseHeader(out, &back));
  EXPECT_EQ(back.dateCreated, h.dateCreated);
  EXPECT_EQ(back.activeMsgs, h.activeMsgs);
  EXPECT_EQ(back.passwordCrc, kJamNoCrc);
  EXPECT_EQ(back.reserved, h.reserved);
  // Damages the closing NUL, which counts as part of the signature just like the letters.
  out[3] = 'X';
  EXPECT_FALSE(decodeJamBaseHeader(out, &back));
}

TEST(JamFormatTest, MessageHeaderBytesAndRoundTrip) {
  JamMsgHeader h;
  h.subfieldLen = 0x58;
  h.dateWritten = 0x3E046FE0;
  h.messageNumber = 7;
  // The two bits sit at opposite ends of the word: 0x01000001 is stored as 01 00 00 01.
  h.attribute = kJamAttrLocal | kJamAttrTypeEcho;
  h.textOffset = 0x100;
  h.textLength = 0x21;
  std::array<uint8_t, JamMsgHeader::kEncodedSize> out{};
  encodeJamMsgHeader(h, out);
  std::string want(
      "JAM\0"
      "\x01\0"
      "\0\0"
      "\x58\0\0\0"
      "\0\0\0\0"
      "\xFF\xFF\xFF\xFF"
      "\xFF\xFF\xFF\xFF"
      "\0\0\0\0"
      "\0\0\0\0"
      "\0\0\0\0"
      "\xE0\x6F\x04\x3E"
      "\0\0\0\0"
      "\0\0\0\0"
      "\x07\0\0\0"
      "\x01\0\0\x01"
      "\0\0\0\0"
      "\0\x01\0\0"
      "\x21\0\0\0"
      "\xFF\xFF\xFF\xFF"
      "\0\0\0\0",
      76);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), bytes(want));
  JamMsgHeader back;
  ASSERT_TRUE(decodeJamMsgHeader(out, &back));
  // JamMsgHeader has no operator==, so encoding the decoded header again compares all its fields
  // at once.
  std::array<uint8_t, JamMsgHeader::kEncodedSize> again{};
  encodeJamMsgHeader(back, again);
  EXPECT_EQ(again, out);
  // Here the first byte is wrong and the three after it match, so a later match must not undo the
  // failure.
  out[0] = 0;
  EXPECT_FALSE(decodeJamMsgHeader(out, &back));
}

TEST(JamFormatTest, SubfieldsAppendAndSplit) {
  std::vector<uint8_t> area;
  // The three take 8 + 5 = 13, 8 and 8 + 13 = 21 bytes, 42 in all. The byte check below covers the
  // first two, including the empty one, which is a bare head.
  appendJamSubfield(kJamSfSenderName, "Sysop", &area);
  appendJamSubfield(kJamSfSeenBy2D, "", &area);
  appendJamSubfield(kJamSfFtsKludge, "CHRS: CP866 2", &area);
  EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 21), bytes(std::string("\x02\0\0\0\x05\0\0\0Sysop"
                                                                                     "\xD1\x07\0\0\0\0\0\0",
                                                                                     21)));
  std::vector<JamSubfield> got;
  ASSERT_TRUE(decodeJamSubfields(area, &got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (JamSubfield{kJamSfSenderName, 0, "Sysop"}));
  EXPECT_EQ(got[1], (JamSubfield{kJamSfSeenBy2D, 0, ""}));
  EXPECT_EQ(got[2], (JamSubfield{kJamSfFtsKludge, 0, "CHRS: CP866 2"}));

  // Cut anywhere inside the last subfield: the ones before it come back,
  // and the split says it failed.
  for (std::size_t cut : {area.size() - 1, area.size() - 13, area.size() - 17}) {
    // The cuts leave 41, 29 and 25 bytes. The last subfield starts at 21, so the first lacks one
    // data byte, the second ends right after the head, and the third ends halfway through the
    // head. The first two fail on the data length, the third on the head size.
    SCOPED_TRACE(cut);
    std::span<const uint8_t> part(area.data(), cut);
    EXPECT_FALSE(decodeJamSubfields(part, &got));
    EXPECT_EQ(got.size(), 2u);
  }
  // A length that points far past the end.
  std::vector<uint8_t> huge =
      bytes(std::string("\x04\0\0\0\xFF\xFF\xFF\xFF"
                        "abc",
                        11));
  EXPECT_FALSE(decodeJamSubfields(huge, &got));
  // got still held two subfields from the loop above, so this also shows that a failing split
  // clears old results.
  EXPECT_TRUE(got.empty());
}

TEST(JamFormatTest, IndexAndLastReadRecords) {
  std::array<uint8_t, JamIndexRecord::kEncodedSize> idx{};
  // The checksum is that of "All" in the CRC test below, and 0x400 is 1024, the offset just past
  // the base header.
  encodeJamIndexRecord(JamIndexRecord{0xC4E78E22, 0x400}, idx);
  EXPECT_EQ(std::vector<uint8_t>(idx.begin(), idx.end()), bytes(std::string("\x22\x8E\xE7\xC4\0\x04\0\0", 8)));
  EXPECT_EQ(decodeJamIndexRecord(idx), (JamIndexRecord{0xC4E78E22, 0x400}));

  std::array<uint8_t, JamLastRead::kEncodedSize> lr{};
  // Four different values, so two swapped fields could not go unnoticed.
  JamLastRead r{0xC6432BFD, 1, 4, 5};
  encodeJamLastRead(r, lr);
  EXPECT_EQ(std::vector<uint8_t>(lr.begin(), lr.end()),
            bytes(std::string("\xFD\x2B\x43\xC6\x01\0\0\0\x04\0\0\0\x05\0\0\0", 16)));
  EXPECT_EQ(decodeJamLastRead(lr), r);
}

TEST(JamFormatTest, CrcLowersOnlyAsciiLetters) {
  // Values as found in index files that other programs wrote.
  struct Case {
    std::string_view text;
    uint32_t crc;
  } cases[] = {
      {"All", 0xC4E78E22}, {"all", 0xC4E78E22}, {"SysOp", 0x754FADB6}, {"sysop", 0x754FADB6}, {"", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // The empty text runs no CRC step and returns the starting value, which equals kJamNoCrc.
    EXPECT_EQ(jamCrc(c.text), c.crc);
  }
  EXPECT_EQ(jamCrc("abc"), jamCrc("ABC"));
  // Code page 866 letters are not folded: capital A (0x80) and small a (0xA0).
  EXPECT_NE(jamCrc("\x80"), jamCrc("\xA0"));
}

TEST(JamFormatTest, AttributeMapping) {
  struct Case {
    // value is the attribute as the interface passes it, bit the JAM header bit expected for it; 0
    // means JAM cannot store it.
    uint32_t value, bit;
  } cases[] = {
      {kAttrPrivate, kJamAttrPrivate},
      {kAttrCrash, kJamAttrCrash},
      {kAttrReceived, kJamAttrRead},
      {kAttrSent, kJamAttrSent},
      {kAttrFileAttached, kJamAttrFileAttach},
      {kAttrInTransit, kJamAttrInTransit},
      {kAttrOrphan, kJamAttrOrphan},
      {kAttrKillSent, kJamAttrKillSent},
      {kAttrLocal, kJamAttrLocal},
      {kAttrHold, kJamAttrHold},
      {kAttrFileRequest, kJamAttrFileRequest},
      {kAttrReturnReceiptRequest, kJamAttrReceiptReq},
      {kAttrAuditRequest, kJamAttrConfirmReq},
      {kAttrIsReturnReceipt, 0},
      {kAttrUpdateRequest, 0},
      {kAttrScanned, 0},
      {0x800000, kJamAttrTypeLocal},
      {0x1000000, kJamAttrTypeEcho},
      {0x2000000, kJamAttrTypeNet},
      {0x4000000, 0},
      {0x10001, kJamAttrPrivate},  // the low half decides first
      {0, 0},
  };
  for (const Case& c : cases) {
    // Names the failing row by its value, since all rows share one expectation.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(mapJamAttribute(c.value), c.bit);
  }
}

}  // namespace
}  // namespace msgbase
