// The header of a *.MSG message file: its 190-byte layout and the codec
// between the record and its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/msg_date.h"

namespace msgbase {

// The stored-message header. Numbers are 16-bit little-endian; text fields
// hold their characters and a NUL, zero-filled to the width.
//
//   offset size field
//        0   36 fromUserName
//       36   36 toUserName
//       72   72 subjectText
//      144   20 dateText        "05 Jan 02  13:07:09"
//      164    2 timesRead
//      166    2 destNode
//      168    2 origNode
//      170    2 cost
//      172    2 origNet
//      174    2 destNet
//      176    4 writtenStamp    MsgStamp: date word, then time word
//      180    4 arrivedStamp
//      184    2 replyTo
//      186    2 attrWord
//      188    2 nextReply
struct StoredMsgHeader {
  static constexpr std::size_t kFromWidth = 36;
  static constexpr std::size_t kToWidth = 36;
  static constexpr std::size_t kSubjectWidth = 72;
  static constexpr std::size_t kDateWidth = 20;
  static constexpr std::size_t kEncodedSize =
      kFromWidth + kToWidth + kSubjectWidth + kDateWidth + 6 * 2 + 2 * 4 + 3 * 2;

  std::string fromUserName;  // at most kFromWidth - 1 characters
  std::string toUserName;
  std::string subjectText;
  std::string dateText;
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  MsgStamp writtenStamp;
  MsgStamp arrivedStamp;
  uint16_t replyTo = 0;
  uint16_t attrWord = 0;
  uint16_t nextReply = 0;
};
static_assert(StoredMsgHeader::kEncodedSize == 190);

// The characters of a text that fit a field of width bytes with its NUL.
std::string_view fieldText(std::string_view s, std::size_t width);

// Text fields longer than their width less one are cut, so that every field
// keeps its NUL.
void encodeStoredMsgHeader(const StoredMsgHeader& h, std::span<uint8_t, StoredMsgHeader::kEncodedSize> out);
// Text fields end at their first NUL or at their width.
StoredMsgHeader decodeStoredMsgHeader(std::span<const uint8_t, StoredMsgHeader::kEncodedSize> in);

}  // namespace msgbase
