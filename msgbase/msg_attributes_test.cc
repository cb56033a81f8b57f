/*
 * Holds the attribute table against a second, written-out copy of its values, words and bits, then
 * tries lookups that should find nothing. The expected bits are literal numbers, so a changed
 * table entry shows up as a failure.
 */
#include "msgbase/msg_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace msgbase {
namespace {

TEST(MsgAttributes, EachKindStoresTheBitOfItsFormat) {
  struct Case {
    uint32_t value;
    const char* word;
    uint32_t msg;
    uint32_t squish;
    uint32_t jam;
  };
  const Case cases[] = {
      {kAttrPrivate, "Pvt", 0x0001, 0x0001, 0x4},
      {kAttrCrash, "Cra", 0x0002, 0x0002, 0x100},
      {kAttrReceived, "Rcv", 0x0004, 0x0004, 0x8},
      {kAttrSent, "Snt", 0x0008, 0x0008, 0x10},
      {kAttrFileAttached, "Att", 0x0010, 0x0010, 0x2000},
      {kAttrInTransit, "Trs", 0x0020, 0x0020, 0x2},
      {kAttrOrphan, "Orp", 0x0040, 0x0040, 0x40000},
      {kAttrKillSent, "K/s", 0x0080, 0x0080, 0x20},
      {kAttrLocal, "Loc", 0x0100, 0x0100, 0x1},
      {kAttrHold, "Hld", 0x0200, 0x0200, 0x80},
      {kAttrFileRequest, "FRq", 0x0800, 0x0800, 0x1000},
      {kAttrReturnReceiptRequest, "RRq", 0x1000, 0x1000, 0x10000},
      {kAttrIsReturnReceipt, "RRc", 0x2000, 0, 0},
      {kAttrAuditRequest, "ARq", 0x4000, 0x4000, 0x20000},
      {kAttrUpdateRequest, "URq", 0x8000, 0, 0},
      {kAttrScanned, "Sca", 0, 0x00010000, 0},
  };
  // An attribute added to the table without a case here fails on the count.
  ASSERT_EQ(std::size(cases), attributeTable().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(c.word, attributeWord(c.value));
    // Together with the line before, this checks that value and word lead back to each other.
    EXPECT_EQ(c.value, attributeOfWord(c.word));
    EXPECT_EQ(c.msg, attributeBit(AttributeColumn::kMsg, c.value));
    EXPECT_EQ(c.squish, attributeBit(AttributeColumn::kSquish, c.value));
    EXPECT_EQ(c.jam, attributeBit(AttributeColumn::kJam, c.value));
  }
}

TEST(MsgAttributes, LookupsOfWordsAndValues) {
  // Letter case is ignored in both directions, lower to upper and upper to lower.
  EXPECT_EQ(kAttrKillSent, attributeOfWord("k/S"));
  EXPECT_EQ(kAttrPrivate, attributeOfWord("PVT"));
  // A prefix, a longer word, an unknown word and a trailing space all give 0, so a word must match
  // over its full length.
  for (const char* other : {"", "Pv", "Pvtx", "Dir", "Loc "}) EXPECT_EQ(0u, attributeOfWord(other)) << other;
  // Lookups of bits decide on the low 16 bits; a word only for an exact value.
  EXPECT_EQ(0x0001u, attributeBit(AttributeColumn::kMsg, 0x10001));
  EXPECT_EQ("", attributeWord(0x10001));
  // 0 is no attribute, 0x0003 is two at once, and 0x800000 has nothing in its low 16 bits, so it
  // is looked up as 0.
  for (uint32_t notOne : {0u, 0x0003u, 0x800000u}) {
    SCOPED_TRACE(notOne);
    EXPECT_EQ(nullptr, attributeRow(notOne));
    EXPECT_EQ(0u, attributeBit(AttributeColumn::kJam, notOne));
  }
}

}  // namespace
}  // namespace msgbase
