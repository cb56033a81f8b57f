/*
 * Pins the byte layout of the stored message header: text fields start at 0, 36, 72 and 144, and
 * sixteen-bit words run from 164 to 189. The first test encodes a filled header, checks each
 * position and then makes a round trip, while the second overfills text fields to see where they
 * are cut.
 */
#include "msgbase/msg_dir_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace msgbase {
namespace {

// No byte value occurs twice among the numeric fields, so swapped bytes or two exchanged fields
// can't pass unnoticed.
StoredMsgHeader sample() {
  StoredMsgHeader h;
  h.fromUserName = "Sysop";
  h.toUserName = "All";
  h.subjectText = "Report";
  h.dateText = "05 Jan 02  13:07:09";
  h.timesRead = 0x0102;
  h.destNode = 0x0304;
  h.origNode = 0x0506;
  h.cost = 0x0708;
  h.origNet = 0x090A;
  h.destNet = 0x0B0C;
  h.writtenStamp = MsgStamp{0x2C25, 0x68E4};
  h.arrivedStamp = MsgStamp{0x1112, 0x1314};
  h.replyTo = 0x1516;
  h.attrWord = 0x1718;
  h.nextReply = 0x191A;
  return h;
}

TEST(MsgDirHeader, FieldsSitAtTheirOffsetsAndComeBack) {
  std::array<uint8_t, StoredMsgHeader::kEncodedSize> bytes{};
  encodeStoredMsgHeader(sample(), bytes);
  struct Field {
    std::size_t offset;
    uint16_t value;
  };
  const Field words[] = {{164, 0x0102}, {166, 0x0304}, {168, 0x0506}, {170, 0x0708}, {172, 0x090A},
                         {174, 0x0B0C}, {176, 0x2C25}, {178, 0x68E4}, {180, 0x1112}, {182, 0x1314},
                         {184, 0x1516}, {186, 0x1718}, {188, 0x191A}};
  for (const Field& f : words) {
    SCOPED_TRACE(f.offset);
    // For 0x0102 at 164 the bytes are 02 and 01, and 0x02 | 0x0100 gives the value back.
    EXPECT_EQ(f.value, bytes[f.offset] | (bytes[f.offset + 1] << 8));  // little-endian
  }
  // Six characters are compared, so the NUL after the name is checked too.
  EXPECT_EQ(std::string("Sysop\0", 6), std::string(bytes.begin(), bytes.begin() + 6));
  EXPECT_EQ('A', bytes[36]);
  EXPECT_EQ('R', bytes[72]);
  // The 19 characters fill 144 to 162, which leaves 163 for the NUL.
  EXPECT_EQ(std::string("05 Jan 02  13:07:09", 19), std::string(bytes.begin() + 144, bytes.begin() + 163));
  EXPECT_EQ(0, bytes[163]);
  StoredMsgHeader back = decodeStoredMsgHeader(bytes);
  std::array<uint8_t, StoredMsgHeader::kEncodedSize> again{};
  encodeStoredMsgHeader(back, again);
  // Comparing the encoded forms covers every stored field at once, including those not compared by
  // name below.
  EXPECT_EQ(bytes, again);
  EXPECT_EQ("Sysop", back.fromUserName);
  EXPECT_EQ(0x191A, back.nextReply);
}

TEST(MsgDirHeader, TextFieldsKeepTheirNul) {
  StoredMsgHeader h;
  // 50 characters go into the 36 bytes from 0 to 35: 35 are kept and the last byte stays NUL. The
  // subject likewise keeps 71 of its 72.
  h.fromUserName = std::string(50, 'f');
  h.subjectText = std::string(100, 's');
  std::array<uint8_t, StoredMsgHeader::kEncodedSize> bytes{};
  encodeStoredMsgHeader(h, bytes);
  EXPECT_EQ(0, bytes[35]);
  EXPECT_EQ('f', bytes[34]);
  EXPECT_EQ(0, bytes[143]);
  StoredMsgHeader back = decodeStoredMsgHeader(bytes);
  EXPECT_EQ(std::string(35, 'f'), back.fromUserName);
  EXPECT_EQ(std::string(71, 's'), back.subjectText);
}

}  // namespace
}  // namespace msgbase
