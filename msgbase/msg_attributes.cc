/*
 * Translates attribute values into words and into the bits each kind of base stores, all from one
 * constant table. An interface value is not always the stored bit: kAttrFileRequest is 0x0400 but
 * goes into a *.MSG header as 0x0800. Values therefore have to pass through attributeBit before
 * they reach a header.
 */
#include "msgbase/msg_attributes.h"

#include <algorithm>
#include <array>

namespace msgbase {

namespace {

//                      value   word   *.MSG   Squish       JAM
constexpr std::array<AttributeRow, 16> kRows = {{
    {kAttrPrivate, "Pvt", 0x0001, 0x0001, 0x00000004},
    {kAttrCrash, "Cra", 0x0002, 0x0002, 0x00000100},
    {kAttrReceived, "Rcv", 0x0004, 0x0004, 0x00000008},
    {kAttrSent, "Snt", 0x0008, 0x0008, 0x00000010},
    {kAttrFileAttached, "Att", 0x0010, 0x0010, 0x00002000},
    {kAttrInTransit, "Trs", 0x0020, 0x0020, 0x00000002},
    {kAttrOrphan, "Orp", 0x0040, 0x0040, 0x00040000},
    {kAttrKillSent, "K/s", 0x0080, 0x0080, 0x00000020},
    {kAttrLocal, "Loc", 0x0100, 0x0100, 0x00000001},
    {kAttrHold, "Hld", 0x0200, 0x0200, 0x00000080},
    {kAttrFileRequest, "FRq", 0x0800, 0x0800, 0x00001000},
    {kAttrReturnReceiptRequest, "RRq", 0x1000, 0x1000, 0x00010000},
    {kAttrIsReturnReceipt, "RRc", 0x2000, 0, 0},
    {kAttrAuditRequest, "ARq", 0x4000, 0x4000, 0x00020000},
    {kAttrUpdateRequest, "URq", 0x8000, 0, 0},
    {kAttrScanned, "Sca", 0, 0x00010000, 0},
}};

// Changes ASCII letters only, whatever the locale; the slash in "K/s" stays as it is.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::span<const AttributeRow> attributeTable() { return kRows; }

const AttributeRow* attributeRow(uint32_t value) {
  uint32_t low = value & 0xFFFF;
  // Compares for equality, not by mask, so 0x0003, two attributes at once, finds no row. 0x10001
  // is cut to 0x0001 and finds "Pvt".
  auto it = std::find_if(kRows.begin(), kRows.end(), [low](const AttributeRow& r) { return r.value == low; });
  return it == kRows.end() ? nullptr : &*it;
}

std::string_view attributeWord(uint32_t value) {
  // Only an exact value has a word: a value with high bits is none.
  const AttributeRow* row = value <= 0xFFFF ? attributeRow(value) : nullptr;
  return row != nullptr ? row->word : std::string_view();
}

uint32_t attributeOfWord(std::string_view word) {
  for (const AttributeRow& r : kRows) {
    // The sizes must match first, because std::equal takes its length from word alone and could
    // run past the end of r.word.
    if (r.word.size() == word.size() &&
        std::equal(word.begin(), word.end(), r.word.begin(),
                   [](char a, char b) { return upperAscii(a) == upperAscii(b); }))
      return r.value;
  }
  return 0;
}

uint32_t attributeBit(AttributeColumn column, uint32_t value) {
  const AttributeRow* row = attributeRow(value);
  // An unknown value gives the same 0 as an attribute the kind cannot store.
  if (row == nullptr) return 0;
  switch (column) {
    case AttributeColumn::kMsg: return row->msgBit;
    case AttributeColumn::kSquish: return row->squishBit;
    case AttributeColumn::kJam: return row->jamBit;
  }
  return 0;
}

}  // namespace msgbase
