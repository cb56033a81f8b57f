// The records of a Squish message base as they lie on disk: the base header
// and the frames of the data file (.sqd), the entries of the index file
// (.sqi), the index's name hash and the attribute bits of the message
// header. Numbers are little-endian; a file position of 0 means none.
//
// Every record is encoded and decoded field by field; decoding a span
// shorter than the record fails and leaves the record as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/msg_date.h"
#include "platform/fido_addr.h"

namespace msgbase {

// The mark that opens every frame header.
inline constexpr uint32_t kSquishFrameId = 0xAFAE4453;
// frameType of a frame.
inline constexpr uint16_t kSquishMessageFrame = 0;
inline constexpr uint16_t kSquishFreeFrame = 1;

// The base header, at position 0 of the data file.
//
//   offset size field
//        0    2 headerLength      256
//        2    2 reserved1
//        4    4 messageCount      messages in the base
//        8    4 highMessage       highest message (= messageCount)
//       12    4 skipMessages
//       16    4 highWater
//       20    4 nextUid           unique id the next message gets
//       24   80 baseName          zero-terminated, zero-filled
//      104    4 firstFrame        first message frame
//      108    4 lastFrame         last message frame
//      112    4 firstFreeFrame
//      116    4 lastFreeFrame
//      120    4 endOfFile         where the next appended frame goes
//      124    4 maxMessages
//      128    2 keepDays
//      130    2 frameHeaderSize   28
//      132  124 reserved2         kept as found
struct SquishBaseHeader {
  static constexpr std::size_t kNameWidth = 80;
  static constexpr std::size_t kReservedSize = 124;
  static constexpr std::size_t kEncodedSize = 256;

  uint16_t headerLength = kEncodedSize;
  uint16_t reserved1 = 0;
  uint32_t messageCount = 0;
  uint32_t highMessage = 0;
  uint32_t skipMessages = 0;
  uint32_t highWater = 0;
  uint32_t nextUid = 1;
  std::string baseName;  // at most kNameWidth - 1 characters
  uint32_t firstFrame = 0;
  uint32_t lastFrame = 0;
  uint32_t firstFreeFrame = 0;
  uint32_t lastFreeFrame = 0;
  uint32_t endOfFile = kEncodedSize;
  uint32_t maxMessages = 65535;
  uint16_t keepDays = 32767;
  uint16_t frameHeaderSize = 28;
  std::array<uint8_t, kReservedSize> reserved2{};
};

// The header in front of every frame.
//
//   offset size field
//        0    4 frameId           kSquishFrameId
//        4    4 nextFrame
//        8    4 prevFrame
//       12    4 frameLength       bytes of the frame after this header
//       16    4 messageLength     bytes of them in use
//       20    4 controlLength     control information, its zero byte included
//       24    2 frameType         kSquishMessageFrame or kSquishFreeFrame
//       26    2 reserved
struct SquishFrameHeader {
  static constexpr std::size_t kEncodedSize = 28;

  uint32_t frameId = kSquishFrameId;
  uint32_t nextFrame = 0;
  uint32_t prevFrame = 0;
  uint32_t frameLength = 0;
  uint32_t messageLength = 0;
  uint32_t controlLength = 0;
  uint16_t frameType = kSquishMessageFrame;
  uint16_t reserved = 0;
};

// The message header, first in a message frame. Addresses are four 16-bit
// numbers zone, net, node, point; the dates MsgStamps (date word first).
//
//   offset size field
//        0    4 attributes        Squish bits (msg_attributes.h)
//        4   36 fromName          zero-terminated
//       40   36 toName
//       76   72 subject
//      148    8 origin
//      156    8 destination
//      164    4 dateWritten
//      168    4 dateArrived
//      172    2 utcOffset         signed
//      174    4 replyTo
//      178   36 replies           9 unique ids
//      214    4 uid
//      218   20 dateText          "05 Jan 02  13:07:09", zero-terminated
struct SquishMsgHeader {
  static constexpr std::size_t kFromWidth = 36;
  static constexpr std::size_t kToWidth = 36;
  static constexpr std::size_t kSubjectWidth = 72;
  static constexpr std::size_t kReplyCount = 9;
  static constexpr std::size_t kDateWidth = 20;
  static constexpr std::size_t kEncodedSize =
      4 + kFromWidth + kToWidth + kSubjectWidth + 8 + 8 + 4 + 4 + 2 + 4 + kReplyCount * 4 + 4 + kDateWidth;
  // Where the unique id lies in the record.
  static constexpr uint32_t kUidOffset = kEncodedSize - kDateWidth - 4;

  uint32_t attributes = 0;
  std::string fromName;  // at most kFromWidth - 1 characters
  std::string toName;
  std::string subject;
  platform::FidoAddr origin;
  platform::FidoAddr destination;
  MsgStamp dateWritten;
  MsgStamp dateArrived;
  int16_t utcOffset = 0;
  uint32_t replyTo = 0;
  std::array<uint32_t, kReplyCount> replies{};
  uint32_t uid = 0;
  std::string dateText;
};

// One entry of the index file, which holds one per message in message order.
//
//   offset size field
//        0    4 framePos
//        4    4 uid
//        8    4 nameHash          squishNameHash of the addressee
struct SquishIndexEntry {
  static constexpr std::size_t kEncodedSize = 12;

  uint32_t framePos = 0;
  uint32_t uid = 0;
  uint32_t nameHash = 0;
  friend bool operator==(const SquishIndexEntry&, const SquishIndexEntry&) = default;
};

static_assert(SquishBaseHeader::kEncodedSize ==
              24 + SquishBaseHeader::kNameWidth + 6 * 4 + 2 * 2 + SquishBaseHeader::kReservedSize);
static_assert(SquishFrameHeader::kEncodedSize == 6 * 4 + 2 * 2);
static_assert(SquishMsgHeader::kEncodedSize == 238);

// Text fields are cut to their width less one, so every field keeps its NUL.
void encodeSquishBaseHeader(const SquishBaseHeader& h, std::span<uint8_t, SquishBaseHeader::kEncodedSize> out);
void encodeSquishFrameHeader(const SquishFrameHeader& h,
                             std::span<uint8_t, SquishFrameHeader::kEncodedSize> out);
void encodeSquishMsgHeader(const SquishMsgHeader& h, std::span<uint8_t, SquishMsgHeader::kEncodedSize> out);
void encodeSquishIndexEntry(const SquishIndexEntry& e, std::span<uint8_t, SquishIndexEntry::kEncodedSize> out);

// False, *out unchanged, when in is shorter than the record. Text fields end
// at their first NUL or at their width.
bool decodeSquishBaseHeader(std::span<const uint8_t> in, SquishBaseHeader* out);
bool decodeSquishFrameHeader(std::span<const uint8_t> in, SquishFrameHeader* out);
bool decodeSquishMsgHeader(std::span<const uint8_t> in, SquishMsgHeader* out);
bool decodeSquishIndexEntry(std::span<const uint8_t> in, SquishIndexEntry* out);

// The index hash of an addressee name: letters A-Z count as a-z; the result
// has its top bit clear.
uint32_t squishNameHash(std::string_view name);

}  // namespace msgbase
