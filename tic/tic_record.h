// One processed ticket as the statistics store keeps it: a fixed record of
// 552 bytes, little-endian, written and read field by field.
//
//   offset  size  field     content
//        0     8  from      FidoAddr: zone, net, node, point (int16 each)
//        8     8  origin    FidoAddr
//       16     8  to        FidoAddr
//       24   256  area      Str255: length byte, then 255 bytes (zeros after the text)
//      280   256  areaDesc  Str255
//      536     4  size      int32: the file's size in bytes
//      540    12  stamp     DateTimeRec: year, month, day, hour, minute, second (uint16 each)
//
// Readers use only as many text bytes as the length byte says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/coding.h"
#include "platform/fido_addr.h"
#include "platform/str_n.h"
#include "util/calendar.h"

namespace tic {

// Field sizes and offsets of the layout above.
inline constexpr std::size_t kAddrFieldSize = 8;
inline constexpr std::size_t kTextFieldSize = 256;
inline constexpr std::size_t kSizeFieldSize = 4;
inline constexpr std::size_t kStampFieldSize = 12;

inline constexpr std::size_t kFromOffset = 0;
inline constexpr std::size_t kOriginOffset = kFromOffset + kAddrFieldSize;
inline constexpr std::size_t kToOffset = kOriginOffset + kAddrFieldSize;
inline constexpr std::size_t kAreaOffset = kToOffset + kAddrFieldSize;
inline constexpr std::size_t kAreaDescOffset = kAreaOffset + kTextFieldSize;
inline constexpr std::size_t kSizeOffset = kAreaDescOffset + kTextFieldSize;
inline constexpr std::size_t kStampOffset = kSizeOffset + kSizeFieldSize;

struct TicRecord {
  platform::FidoAddr from;
  platform::FidoAddr origin;
  platform::FidoAddr to;
  platform::Str255 area;
  platform::Str255 areaDesc;
  int32_t size = 0;
  util::DateTimeRec stamp;

  static constexpr std::size_t kEncodedSize = kStampOffset + kStampFieldSize;
};

inline constexpr std::size_t kTicRecordSize = TicRecord::kEncodedSize;
static_assert(kTicRecordSize == 3 * kAddrFieldSize + 2 * kTextFieldSize + kSizeFieldSize + kStampFieldSize);
static_assert(TicRecord::kEncodedSize == 552, "stat.fk records are 552 bytes");

using TicRecordBytes = std::array<uint8_t, kTicRecordSize>;
// One stored record's bytes, wherever they are held.
using TicRecordView = std::span<const uint8_t, kTicRecordSize>;

// Addresses to 0:0/0.0, texts empty, size 0; the stamp stays as it is.
void clearTicRecord(TicRecord& record);

TicRecordBytes encodeTicRecord(const TicRecord& record);
// Decodes the first kTicRecordSize bytes of in; false when in is shorter
// (then *record is left as it was).
bool decodeTicRecord(std::span<const uint8_t> in, TicRecord* record);

// An address as its stored field read as one little-endian word: zone,
// net, node and point in 16 bits each from the low end (a table key).
uint64_t addressWord(const platform::FidoAddr& a);
platform::FidoAddr addressOfWord(uint64_t word);

// A stored record's fields read in place, without a copy of its texts: the
// one decoder of stored records for readers that go through many of them.
class TicRecordFields {
 public:
  // REQUIRES: kTicRecordSize bytes at record, there while fields are read.
  explicit TicRecordFields(const uint8_t* record) : r_(record, kTicRecordSize) {}
  // The tag: as many of the area field's 255 bytes as its length byte says.
  std::string_view area() const { return text(kAreaOffset); }
  std::string_view areaDesc() const { return text(kAreaDescOffset); }
  uint64_t fromWord() const { return platform::getU64(r_, kFromOffset); }
  uint64_t originWord() const { return platform::getU64(r_, kOriginOffset); }
  uint64_t toWord() const { return platform::getU64(r_, kToOffset); }
  int32_t size() const { return static_cast<int32_t>(platform::getU32(r_, kSizeOffset)); }
  uint16_t year() const { return platform::getU16(r_, kStampOffset); }
  uint16_t month() const { return platform::getU16(r_, kStampOffset + 2); }
  uint16_t day() const { return platform::getU16(r_, kStampOffset + 4); }
  util::DateTimeRec stamp() const;

 private:
  std::string_view text(std::size_t at) const {
    return std::string_view(reinterpret_cast<const char*>(r_.data()) + at + 1, r_[at]);
  }
  std::span<const uint8_t, kTicRecordSize> r_;
};

}  // namespace tic
