// The records of a JAM message base, encoded and decoded byte by byte. A
// base is four files sharing one base name: .jhr (the base header, then one
// message header with its subfields per message), .jdx (one index record
// per message number), .jdt (message texts) and .jlr (last-read records).
// All numbers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace msgbase {

// "JAM" and a NUL: the first four bytes of the header file and of every
// message header.
inline constexpr std::array<uint8_t, 4> kJamSignature = {'J', 'A', 'M', 0};
// What PasswordCRC holds when there is no password, and the CRC fields
// when there is no text to check.
inline constexpr uint32_t kJamNoCrc = 0xFFFFFFFF;
// A header offset of this value in an index record marks a deleted message.
inline constexpr uint32_t kJamDeletedOffset = 0xFFFFFFFF;

// The base header: the first 1024 bytes of the header file.
//
//   offset size field
//        0    4 signature       "JAM\0"
//        4    4 dateCreated     seconds since 1970, local time
//        8    4 modCounter      raised by every change of the base
//       12    4 activeMsgs      messages not deleted
//       16    4 passwordCrc
//       20    4 baseMsgNum      number of the message of index record 0
//       24 1000 reserved        kept as read
struct JamBaseHeader {
  static constexpr std::size_t kReservedSize = 1000;
  static constexpr std::size_t kEncodedSize = 4 + 5 * 4 + kReservedSize;

  uint32_t dateCreated = 0;
  uint32_t modCounter = 0;
  uint32_t activeMsgs = 0;
  uint32_t passwordCrc = kJamNoCrc;
  uint32_t baseMsgNum = 1;
  std::array<uint8_t, kReservedSize> reserved{};
};
static_assert(JamBaseHeader::kEncodedSize == 1024);

void encodeJamBaseHeader(const JamBaseHeader& h, std::span<uint8_t, JamBaseHeader::kEncodedSize> out);
// False when the signature is not "JAM\0".
bool decodeJamBaseHeader(std::span<const uint8_t, JamBaseHeader::kEncodedSize> in, JamBaseHeader* out);

// The count mark: where this library notes, in the last 20 reserved bytes
// of every base header it writes, which state of the index its activeMsgs
// was counted over, and the delete it has begun. A message is appended as
// text, header, index record, then base header; a kill before the base
// header leaves one record more than the mark names under the same
// modCounter. A delete writes the mark of the message it deletes first,
// then the index record, the header and the base header; a kill between
// leaves that mark under the same modCounter. The next open finds either
// without a scan. Other writers raise modCounter with every change (the
// mark then tells nothing), and keep the reserved bytes or clear them; a
// base whose bytes there hold anything else gets no mark.
//
//   offset size field           (within reserved)
//      980    4 tag             "CNT" 0x01
//      984    4 modCounter      of the base header the mark was written with
//      988    4 indexRecords    records in the index when it was written
//      992    4 deleting        number of the message a delete has begun; 0
//      996    4 deletingHeader  where that message's header starts
struct JamCountMark {
  static constexpr std::size_t kOffset = 980;
  static constexpr std::size_t kEncodedSize = 20;

  uint32_t modCounter = 0;
  uint32_t indexRecords = 0;
  uint32_t deleting = 0;
  uint32_t deletingHeader = 0;
};
static_assert(JamCountMark::kOffset + JamCountMark::kEncodedSize == JamBaseHeader::kReservedSize);

// The mark of h; false when its bytes hold none.
bool getJamCountMark(const JamBaseHeader& h, JamCountMark* out);
// Writes the mark into h; false, h unchanged, when the bytes hold neither a
// mark nor zeros (another writer's).
bool putJamCountMark(const JamCountMark& mark, JamBaseHeader* h);

// The fixed part of a message header; subfieldLen bytes of subfields follow.
//
//   offset size field
//        0    4 signature       "JAM\0"
//        4    2 revision        1
//        6    2 reserved
//        8    4 subfieldLen
//       12    4 timesRead
//       16    4 msgIdCrc        jamCrc of the MSGID text
//       20    4 replyCrc        jamCrc of the REPLY text
//       24    4 replyTo
//       28    4 reply1st
//       32    4 replyNext
//       36    4 dateWritten     seconds since 1970, local time
//       40    4 dateReceived
//       44    4 dateProcessed
//       48    4 messageNumber
//       52    4 attribute       kJamAttr* bits
//       56    4 attribute2
//       60    4 textOffset      where the text starts in the text file
//       64    4 textLength
//       68    4 passwordCrc
//       72    4 cost
struct JamMsgHeader {
  static constexpr std::size_t kEncodedSize = 4 + 2 + 2 + 17 * 4;

  uint16_t revision = 1;
  uint16_t reserved = 0;
  uint32_t subfieldLen = 0;
  uint32_t timesRead = 0;
  uint32_t msgIdCrc = kJamNoCrc;
  uint32_t replyCrc = kJamNoCrc;
  uint32_t replyTo = 0;
  uint32_t reply1st = 0;
  uint32_t replyNext = 0;
  uint32_t dateWritten = 0;
  uint32_t dateReceived = 0;
  uint32_t dateProcessed = 0;
  uint32_t messageNumber = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  uint32_t textOffset = 0;
  uint32_t textLength = 0;
  uint32_t passwordCrc = kJamNoCrc;
  uint32_t cost = 0;
};
static_assert(JamMsgHeader::kEncodedSize == 76);

void encodeJamMsgHeader(const JamMsgHeader& h, std::span<uint8_t, JamMsgHeader::kEncodedSize> out);
// False when the signature is not "JAM\0".
bool decodeJamMsgHeader(std::span<const uint8_t, JamMsgHeader::kEncodedSize> in, JamMsgHeader* out);

// Message attribute bits of the header.
enum : uint32_t {
  kJamAttrLocal = 0x00000001,
  kJamAttrInTransit = 0x00000002,
  kJamAttrPrivate = 0x00000004,
  kJamAttrRead = 0x00000008,
  kJamAttrSent = 0x00000010,
  kJamAttrKillSent = 0x00000020,
  kJamAttrArchiveSent = 0x00000040,
  kJamAttrHold = 0x00000080,
  kJamAttrCrash = 0x00000100,
  kJamAttrImmediate = 0x00000200,
  kJamAttrDirect = 0x00000400,
  kJamAttrGate = 0x00000800,
  kJamAttrFileRequest = 0x00001000,
  kJamAttrFileAttach = 0x00002000,
  kJamAttrTruncFile = 0x00004000,
  kJamAttrKillFile = 0x00008000,
  kJamAttrReceiptReq = 0x00010000,
  kJamAttrConfirmReq = 0x00020000,
  kJamAttrOrphan = 0x00040000,
  kJamAttrEncrypt = 0x00080000,
  kJamAttrCompress = 0x00100000,
  kJamAttrEscaped = 0x00200000,
  kJamAttrForcePickup = 0x00400000,
  kJamAttrTypeLocal = 0x00800000,
  kJamAttrTypeEcho = 0x01000000,
  kJamAttrTypeNet = 0x02000000,
  kJamAttrNoDisplay = 0x20000000,
  kJamAttrLocked = 0x40000000,
  kJamAttrDeleted = 0x80000000,
};

// Subfield identifiers (the low word; the high word is 0).
enum : uint16_t {
  kJamSfOAddress = 0,
  kJamSfDAddress = 1,
  kJamSfSenderName = 2,
  kJamSfReceiverName = 3,
  kJamSfMsgId = 4,
  kJamSfReplyId = 5,
  kJamSfSubject = 6,
  kJamSfPid = 7,
  kJamSfTrace = 8,
  kJamSfEnclosedFile = 9,
  kJamSfEnclosedFreq = 11,
  kJamSfFtsKludge = 2000,
  kJamSfSeenBy2D = 2001,
  kJamSfPath2D = 2002,
  kJamSfFlags = 2003,
  kJamSfTzUtcInfo = 2004,
};

// One subfield: an 8-byte head, then the data (text without terminator).
//
//   offset size field
//        0    2 loId
//        2    2 hiId            0
//        4    4 datLen
//        8    n data
struct JamSubfield {
  static constexpr std::size_t kHeadSize = 8;

  uint16_t loId = 0;
  uint16_t hiId = 0;
  std::string data;
  friend bool operator==(const JamSubfield&, const JamSubfield&) = default;
};

// Appends one subfield to out (which grows as needed).
void appendJamSubfield(uint16_t loId, std::string_view data, std::vector<uint8_t>* out);
// Splits subfield bytes into subfields; false when one runs past the end
// (out then holds the ones before it).
bool decodeJamSubfields(std::span<const uint8_t> in, std::vector<JamSubfield>* out);

// One index record; the record of message n is at (n - baseMsgNum) * 8.
//
//   offset size field
//        0    4 toCrc           jamCrc of the addressee name
//        4    4 hdrOffset       where the header starts; kJamDeletedOffset
struct JamIndexRecord {
  static constexpr std::size_t kEncodedSize = 8;

  uint32_t toCrc = kJamNoCrc;
  uint32_t hdrOffset = kJamDeletedOffset;
  friend bool operator==(const JamIndexRecord&, const JamIndexRecord&) = default;
};
static_assert(JamIndexRecord::kEncodedSize == 2 * 4);

void encodeJamIndexRecord(const JamIndexRecord& r, std::span<uint8_t, JamIndexRecord::kEncodedSize> out);
JamIndexRecord decodeJamIndexRecord(std::span<const uint8_t, JamIndexRecord::kEncodedSize> in);

// One last-read record.
//
//   offset size field
//        0    4 userCrc
//        4    4 userId
//        8    4 lastReadMsg
//       12    4 highReadMsg
struct JamLastRead {
  static constexpr std::size_t kEncodedSize = 16;

  uint32_t userCrc = 0;
  uint32_t userId = 0;
  uint32_t lastReadMsg = 0;
  uint32_t highReadMsg = 0;
  friend bool operator==(const JamLastRead&, const JamLastRead&) = default;
};
static_assert(JamLastRead::kEncodedSize == 4 * 4);

void encodeJamLastRead(const JamLastRead& r, std::span<uint8_t, JamLastRead::kEncodedSize> out);
JamLastRead decodeJamLastRead(std::span<const uint8_t, JamLastRead::kEncodedSize> in);

// The CRC of names and MSGIDs: the reflected CRC-32 of the text with A-Z
// lowered (no other byte), from 0xFFFFFFFF, without the final inversion.
// 0xFFFFFFFF for an empty text.
uint32_t jamCrc(std::string_view text);

// The header attribute bit for an attribute value of the interface; 0 for
// a value this kind cannot store. The type values 0x800000, 0x1000000 and
// 0x2000000 (message type local, echomail, netmail) map to themselves.
uint32_t mapJamAttribute(uint32_t value);

}  // namespace msgbase
