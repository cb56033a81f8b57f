/*
 * Checks the stored record format from both sides: encoded bytes are compared with literal values
 * at literal offsets, and decoding is compared with the original record or with a second,
 * sequential reader. Most tests start from sampleRecord and alter the fields or bytes they are
 * about. The last one feeds random bytes through both readers, so the in-place offsets and the
 * cursor order have to agree.
 */
#include "tic/tic_record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/coding.h"

namespace tic {
namespace {

TicRecord sampleRecord() {
  TicRecord r;
  r.from = {2, 5020, 1042, 0};
  r.origin = {1, 153, 757, 0};
  r.to = {2, 5023, 24, 3752};
  r.area = "NASA";
  r.areaDesc = "Pics";
  r.size = 2770507;
  r.stamp = {2020, 1, 11, 12, 1, 48};
  return r;
}

TEST(TicRecordTest, EncodesEveryFieldAtItsOffsetLittleEndian) {
  TicRecordBytes b = encodeTicRecord(sampleRecord());
  // Joins two bytes low first; both promote to int, so the result compares cleanly with plain int
  // literals.
  auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
  // from 2:5020/1042.0 — 5020 = 0x139C, stored low byte first.
  EXPECT_EQ(b[kFromOffset + 2], 0x9C);
  EXPECT_EQ(b[kFromOffset + 3], 0x13);
  EXPECT_EQ(u16(kFromOffset), 2);
  EXPECT_EQ(u16(kFromOffset + 4), 1042);
  EXPECT_EQ(u16(kFromOffset + 6), 0);
  EXPECT_EQ(u16(kOriginOffset + 2), 153);
  EXPECT_EQ(u16(kToOffset + 6), 3752);
  EXPECT_EQ(kAreaOffset, 24u);
  EXPECT_EQ(b[kAreaOffset], 4);
  EXPECT_EQ(std::string(b.begin() + kAreaOffset + 1, b.begin() + kAreaOffset + 5), "NASA");
  // The text takes the length byte plus four characters, so the padding starts at offset 5 of the
  // field and has to be zero up to the next field.
  for (std::size_t i = kAreaOffset + 5; i < kAreaDescOffset; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(kAreaDescOffset, 280u);
  EXPECT_EQ(b[kAreaDescOffset], 4);
  EXPECT_EQ(kSizeOffset, 536u);
  // 2770507 = 0x002A464B
  EXPECT_EQ(b[kSizeOffset], 0x4B);
  EXPECT_EQ(b[kSizeOffset + 1], 0x46);
  EXPECT_EQ(b[kSizeOffset + 2], 0x2A);
  EXPECT_EQ(b[kSizeOffset + 3], 0x00);
  EXPECT_EQ(kStampOffset, 540u);
  EXPECT_EQ(u16(kStampOffset), 2020);
  EXPECT_EQ(u16(kStampOffset + 2), 1);
  EXPECT_EQ(u16(kStampOffset + 4), 11);
  EXPECT_EQ(u16(kStampOffset + 6), 12);
  EXPECT_EQ(u16(kStampOffset + 8), 1);
  EXPECT_EQ(u16(kStampOffset + 10), 48);
}

// Negative numbers in two's complement, and a full 255-character text
// filling its field up to the next one.
TEST(TicRecordTest, NegativeNumbersAndFullTextsKeepTheLayout) {
  TicRecord r = sampleRecord();
  // In 16 bits -2 is 0xFFFE, stored FE FF, and -32768 is 0x8000, stored 00 80.
  r.from = {-1, -2, 0, -32768};
  r.size = -5;
  r.area = std::string(254, 'a') + "Z";
  r.areaDesc = "D";
  TicRecordBytes b = encodeTicRecord(r);
  const uint8_t from[8] = {0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0x00, 0x80};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(b[kFromOffset + i], from[i]) << i;
  EXPECT_EQ(b[kAreaOffset], 255);
  // With the length byte at offset 24, character 255 lands at 279, the last byte before areaDesc
  // at 280.
  EXPECT_EQ(b[kAreaOffset + 255], 'Z');
  EXPECT_EQ(b[kAreaDescOffset], 1);
  EXPECT_EQ(b[kAreaDescOffset + 1], 'D');
  // -5 is 0xFFFFFFFB, so only the lowest byte, stored first, differs from 0xFF.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(b[kSizeOffset + i], i == 0 ? 0xFB : 0xFF) << i;
}

TEST(TicRecordTest, RoundTripsExtremeValues) {
  TicRecord r = sampleRecord();
  r.from = {-1, -32768, 32767, -2};
  // Bytes above 0x7F at full length would expose a sign or length mistake in the text handling.
  r.area = std::string(255, '\xE0');
  r.areaDesc = "";
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would give a wider type.
  r.size = -2147483647 - 1;
  // Month 13, day 0 and hour 99 are no calendar date: the codec carries the six numbers unchecked.
  r.stamp = {65535, 13, 0, 99, 0, 61};
  TicRecord back;
  ASSERT_TRUE(decodeTicRecord(encodeTicRecord(r), &back));
  EXPECT_EQ(back.from, r.from);
  EXPECT_EQ(back.area.str(), r.area);
  EXPECT_EQ(back.areaDesc.str(), r.areaDesc);
  EXPECT_EQ(back.size, r.size);
  EXPECT_EQ(back.stamp, r.stamp);
  // Encoding the result again compares all 552 bytes, including origin and to, which have no check
  // of their own here.
  EXPECT_EQ(encodeTicRecord(back), encodeTicRecord(r));
}

TEST(TicRecordTest, ReadsOnlyTheTextTheLengthByteCovers) {
  TicRecordBytes b = encodeTicRecord(sampleRecord());
  b[kAreaOffset + 5] = 'X';  // junk after the text, as an old writer may leave
  // Shortening the length byte alone cuts "Pics" to "Pi", although the other two characters are
  // still stored.
  b[kAreaDescOffset] = 2;
  TicRecord r;
  ASSERT_TRUE(decodeTicRecord(b, &r));
  EXPECT_EQ(r.area.str(), "NASA");
  EXPECT_EQ(r.areaDesc.str(), "Pi");
}

TEST(TicRecordTest, ShortInputIsRefusedAndLeavesTheRecord) {
  TicRecordBytes b = encodeTicRecord(sampleRecord());
  TicRecord r;
  // A value that differs from the default 0, so an overwritten or reset record would show.
  r.size = 7;
  // One byte short, 551 in all, is the closest length that has to be refused.
  EXPECT_FALSE(decodeTicRecord(std::span<const uint8_t>(b.data(), kTicRecordSize - 1), &r));
  EXPECT_EQ(r.size, 7);
}

TEST(TicRecordTest, ClearKeepsTheStamp) {
  TicRecord r = sampleRecord();
  clearTicRecord(r);
  EXPECT_EQ(r.from, platform::kZeroAddress);
  EXPECT_EQ(r.origin, platform::kZeroAddress);
  EXPECT_EQ(r.to, platform::kZeroAddress);
  EXPECT_TRUE(r.area.empty());
  EXPECT_TRUE(r.areaDesc.empty());
  EXPECT_EQ(r.size, 0);
  // scanTics reuses one record for all its tickets and sets the stamp itself after parsing, so
  // clearing needs to reset only the other fields.
  EXPECT_EQ(r.stamp, sampleRecord().stamp);
}

// The record read field after field by the layout table, with the byte
// cursor: the reference of the in-place fields.
TicRecord plainDecode(const TicRecordBytes& bytes) {
  // The cursor moves on with each read, so the statements below must stay in layout order; no
  // offset constant is used, which keeps this reading independent of the one under test.
  platform::ByteReader r(bytes);
  TicRecord rec;
  rec.from = r.addr();
  rec.origin = r.addr();
  rec.to = r.addr();
  rec.area = r.strN<255>();
  rec.areaDesc = r.strN<255>();
  rec.size = r.int32LE();
  for (uint16_t* field : {&rec.stamp.year, &rec.stamp.month, &rec.stamp.day, &rec.stamp.hour, &rec.stamp.minute,
                          &rec.stamp.second})
    *field = r.uint16LE();
  return rec;
}

TEST(TicRecordTest, FieldsInPlaceAgreeWithAReadingByTheLayout) {
  // The fixed seed gives the same byte sequence on each run, so a failing round can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    TicRecordBytes bytes;
    // Random content is always decodable: a length byte of 0 to 255 fits the 255 text bytes, and
    // the numbers have no forbidden values.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Every third round limits the area to 0 to 40 characters, leaving a long stretch of random
    // bytes after the text that both readers must ignore.
    if (round % 3 == 0) bytes[kAreaOffset] = static_cast<uint8_t>(rng() % 41);
    const TicRecord rec = plainDecode(bytes);
    TicRecord decoded;
    ASSERT_TRUE(decodeTicRecord(bytes, &decoded));
    // The two encodings are compared with each other and not with the input, whose bytes after the
    // texts are not kept by decoding.
    EXPECT_EQ(encodeTicRecord(decoded), encodeTicRecord(rec));
    const TicRecordFields f(bytes.data());
    EXPECT_EQ(f.area(), rec.area.view());
    EXPECT_EQ(f.areaDesc(), rec.areaDesc.view());
    EXPECT_EQ(addressOfWord(f.fromWord()), rec.from);
    EXPECT_EQ(addressOfWord(f.originWord()), rec.origin);
    EXPECT_EQ(addressOfWord(f.toWord()), rec.to);
    // The opposite direction: packing the address again must give the very word read from the
    // stored field, negative parts included.
    EXPECT_EQ(addressWord(rec.to), f.toWord());
    EXPECT_EQ(f.size(), rec.size);
    EXPECT_EQ(f.stamp(), rec.stamp);
    EXPECT_EQ(f.year(), rec.stamp.year);
    EXPECT_EQ(f.month(), rec.stamp.month);
    EXPECT_EQ(f.day(), rec.stamp.day);
  }
}

}  // namespace
}  // namespace tic
