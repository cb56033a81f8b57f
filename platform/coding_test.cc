/*
 * Pins the byte layout of the integer helpers and cursors against literal buffers, then the
 * cutting of bounded strings at capacity.
 */
#include "platform/coding.h"

#include <gtest/gtest.h>

#include <array>

namespace platform {
namespace {

TEST(Coding, IntegersAreLittleEndian) {
  std::array<uint8_t, 6> buf{};
  putU16(buf, 0, 0x1234);
  putU32(buf, 2, 0xA1B2C3D4u);
  EXPECT_EQ((std::array<uint8_t, 6>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}), buf);
  EXPECT_EQ(0x1234, getU16(buf, 0));
  EXPECT_EQ(0xA1B2C3D4u, getU32(buf, 2));
  // Reading from offset 1 makes the load unaligned, and the leading 0xFF must not leak into the
  // result.
  const std::array<uint8_t, 9> word = {0xFF, 1, 2, 3, 4, 5, 6, 7, 0x88};
  EXPECT_EQ(0x8807060504030201ull, getU64(word, 1));
}

TEST(Coding, WriterPadsStrNAndFailsStickyWhenFull) {
  std::array<uint8_t, 8> buf;
  // A nonzero fill shows which bytes the writer left alone.
  buf.fill(0xEE);
  ByteWriter w(buf);
  w.int16LE(-2);
  w.strN(StrN<4>("abcdef"));  // cut to 4, length byte 4
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(7u, w.pos());
  EXPECT_EQ((std::array<uint8_t, 8>{0xFE, 0xFF, 4, 'a', 'b', 'c', 'd', 0xEE}), buf);
  w.uint16LE(1);  // one byte left: does not fit
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(0xEE, buf[7]);
  // One byte would still fit here; only the fail flag set by the refused uint16LE stops it.
  w.byte(1);  // sticky
  EXPECT_EQ(0xEE, buf[7]);
}

TEST(Coding, ReaderRoundTripsAndClampsLengthByte) {
  std::array<uint8_t, 9> buf{};
  ByteWriter w(buf);
  w.int32LE(-123456);
  w.strN(StrN<3>("xy"));
  ByteReader r(buf);
  EXPECT_EQ(-123456, r.int32LE());
  EXPECT_EQ("xy", r.strN<3>().str());
  EXPECT_FALSE(r.failed());

  // The length 200 is cut to 3, yet the whole field is consumed, so the next read fails.
  std::array<uint8_t, 4> bad{200, 'a', 'b', 'c'};  // length beyond the field
  ByteReader r2(bad);
  EXPECT_EQ("abc", r2.strN<3>().str());
  EXPECT_EQ(0, r2.byte());  // past the end
  EXPECT_TRUE(r2.failed());
}

TEST(Coding, ZTextStopsAtNul) {
  std::array<uint8_t, 5> buf{'a', 'b', 0, 'c', 'd'};
  ByteReader r(buf);
  EXPECT_EQ("ab", r.zText(5));
  // The cursor passes the full width, not just the text, so a following field would start at its
  // proper offset.
  EXPECT_EQ(5u, r.pos());
}

TEST(StrN, AssignAndAppendCutAtCapacity) {
  // These lengths straddle 255, the most a length byte can hold.
  for (std::size_t len : {254u, 255u, 256u, 1000u}) {
    SCOPED_TRACE(len);
    Str255 s(std::string(len, 'x'));
    EXPECT_EQ(std::min<std::size_t>(len, 255), s.size());
  }
  Str12 t("abcdefghij");
  // Ten characters leave room for two, so only "kl" is taken.
  t += "klmnop";
  EXPECT_EQ("abcdefghijkl", t.str());
  t += 'z';
  EXPECT_EQ(12u, t.size());
}

}  // namespace
}  // namespace platform
