// The message attributes: one table of the FidoNet attribute values that
// the interface takes, the word that stands for each in FLAGS settings and
// kludges, and the bit each kind of base stores for it (0: the kind has no
// place for it).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace msgbase {

// Area kind bits (kindBits). Only netmail changes what MsgArea writes: the
// INTL, FMPT and TOPT kludges.
enum : uint32_t {
  kKindNetmail = 1,
  kKindEchomail = 2,
  kKindLocal = 4,
};

// Attribute values of the interface (the FidoNet attribute word); the
// operations take one value at a time.
enum : uint32_t {
  kAttrPrivate = 0x0001,
  kAttrCrash = 0x0002,
  kAttrReceived = 0x0004,
  kAttrSent = 0x0008,
  kAttrFileAttached = 0x0010,
  kAttrInTransit = 0x0020,
  kAttrOrphan = 0x0040,
  kAttrKillSent = 0x0080,
  kAttrLocal = 0x0100,
  kAttrHold = 0x0200,
  kAttrFileRequest = 0x0400,
  kAttrReturnReceiptRequest = 0x0800,
  kAttrIsReturnReceipt = 0x1000,
  kAttrAuditRequest = 0x2000,
  kAttrUpdateRequest = 0x4000,
  kAttrScanned = 0x8000,
};

// Squish header bit of a message whose unique id field is valid; set on
// every message the library writes, no interface value stands for it.
inline constexpr uint32_t kSquishAttrUidValid = 0x00020000;

struct AttributeRow {
  uint32_t value;         // interface value
  std::string_view word;  // "Pvt" .. "Sca"
  uint16_t msgBit;        // *.MSG attrWord
  uint32_t squishBit;     // Squish header attributes
  uint32_t jamBit;        // JAM Attribute
};

enum class AttributeColumn { kMsg, kSquish, kJam };

// The sixteen rows, in the order of their values.
std::span<const AttributeRow> attributeTable();

// The row of one interface value, looked up by its low 16 bits; null for
// anything that is not exactly one attribute there.
const AttributeRow* attributeRow(uint32_t value);
// The word of a value ("Pvt" ...); empty for a value that is not one.
std::string_view attributeWord(uint32_t value);
// The value of a word, its letters in any case; 0 for any other word.
uint32_t attributeOfWord(std::string_view word);
// The bit a kind stores for a value; 0 when it cannot store it.
uint32_t attributeBit(AttributeColumn column, uint32_t value);

}  // namespace msgbase
