/*
 * Turns the records of a Squish base into their disk bytes and back, and hashes addressee names
 * for the index. The encoders take a span of the record's exact size and need no length test; the
 * decoders test theirs once, before the first read. Except in the index entry, no field names its
 * offset: the order of the calls is the layout, and each decoder must read in the order its
 * encoder writes. A true result means enough bytes only; ids, types and lengths are passed on as
 * found.
 */
#include "msgbase/squish_format.h"

#include <algorithm>

#include "msgbase/msg_util.h"
#include "platform/coding.h"

namespace msgbase {

namespace {

std::string_view bytesOf(std::span<const uint8_t> s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

}  // namespace

void encodeSquishBaseHeader(const SquishBaseHeader& h, std::span<uint8_t, SquishBaseHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.uint16LE(h.headerLength);
  w.uint16LE(h.reserved1);
  w.uint32LE(h.messageCount);
  w.uint32LE(h.highMessage);
  w.uint32LE(h.skipMessages);
  w.uint32LE(h.highWater);
  w.uint32LE(h.nextUid);
  w.zText(h.baseName, SquishBaseHeader::kNameWidth);
  w.uint32LE(h.firstFrame);
  w.uint32LE(h.lastFrame);
  w.uint32LE(h.firstFreeFrame);
  w.uint32LE(h.lastFreeFrame);
  w.uint32LE(h.endOfFile);
  w.uint32LE(h.maxMessages);
  w.uint16LE(h.keepDays);
  w.uint16LE(h.frameHeaderSize);
  // Goes through fixedText, not zText, because these bytes may hold a NUL with more data behind
  // it, and all 124 must reach the file.
  w.fixedText(bytesOf(h.reserved2), SquishBaseHeader::kReservedSize);
}

bool decodeSquishBaseHeader(std::span<const uint8_t> in, SquishBaseHeader* out) {
  if (in.size() < SquishBaseHeader::kEncodedSize) return false;
  platform::ByteReader r(in);
  SquishBaseHeader h;
  h.headerLength = r.uint16LE();
  h.reserved1 = r.uint16LE();
  h.messageCount = r.uint32LE();
  h.highMessage = r.uint32LE();
  h.skipMessages = r.uint32LE();
  h.highWater = r.uint32LE();
  h.nextUid = r.uint32LE();
  h.baseName = r.zText(SquishBaseHeader::kNameWidth);
  h.firstFrame = r.uint32LE();
  h.lastFrame = r.uint32LE();
  h.firstFreeFrame = r.uint32LE();
  h.lastFreeFrame = r.uint32LE();
  h.endOfFile = r.uint32LE();
  h.maxMessages = r.uint32LE();
  h.keepDays = r.uint16LE();
  h.frameHeaderSize = r.uint16LE();
  std::string reserved = r.fixedText(SquishBaseHeader::kReservedSize);
  std::copy(reserved.begin(), reserved.end(), h.reserved2.begin());
  *out = std::move(h);
  return true;
}

void encodeSquishFrameHeader(const SquishFrameHeader& h,
                             std::span<uint8_t, SquishFrameHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.uint32LE(h.frameId);
  w.uint32LE(h.nextFrame);
  w.uint32LE(h.prevFrame);
  w.uint32LE(h.frameLength);
  w.uint32LE(h.messageLength);
  w.uint32LE(h.controlLength);
  w.uint16LE(h.frameType);
  w.uint16LE(h.reserved);
}

bool decodeSquishFrameHeader(std::span<const uint8_t> in, SquishFrameHeader* out) {
  if (in.size() < SquishFrameHeader::kEncodedSize) return false;
  platform::ByteReader r(in);
  out->frameId = r.uint32LE();
  out->nextFrame = r.uint32LE();
  out->prevFrame = r.uint32LE();
  out->frameLength = r.uint32LE();
  out->messageLength = r.uint32LE();
  out->controlLength = r.uint32LE();
  out->frameType = r.uint16LE();
  out->reserved = r.uint16LE();
  return true;
}

void encodeSquishMsgHeader(const SquishMsgHeader& h, std::span<uint8_t, SquishMsgHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.uint32LE(h.attributes);
  w.zText(h.fromName, SquishMsgHeader::kFromWidth);
  w.zText(h.toName, SquishMsgHeader::kToWidth);
  w.zText(h.subject, SquishMsgHeader::kSubjectWidth);
  w.addr(h.origin);
  w.addr(h.destination);
  w.uint16LE(h.dateWritten.date);
  w.uint16LE(h.dateWritten.time);
  w.uint16LE(h.dateArrived.date);
  w.uint16LE(h.dateArrived.time);
  w.int16LE(h.utcOffset);
  w.uint32LE(h.replyTo);
  for (uint32_t reply : h.replies) w.uint32LE(reply);
  // uid must stay directly before dateText: kUidOffset is reckoned from the end of the record, 238
  // - 20 - 4 = 214.
  w.uint32LE(h.uid);
  w.zText(h.dateText, SquishMsgHeader::kDateWidth);
}

bool decodeSquishMsgHeader(std::span<const uint8_t> in, SquishMsgHeader* out) {
  if (in.size() < SquishMsgHeader::kEncodedSize) return false;
  platform::ByteReader r(in);
  SquishMsgHeader h;
  h.attributes = r.uint32LE();
  // A field with no NUL comes back 36 characters long, one more than the encoder keeps, so storing
  // it again drops the last one.
  h.fromName = r.zText(SquishMsgHeader::kFromWidth);
  h.toName = r.zText(SquishMsgHeader::kToWidth);
  h.subject = r.zText(SquishMsgHeader::kSubjectWidth);
  h.origin = r.addr();
  h.destination = r.addr();
  h.dateWritten.date = r.uint16LE();
  h.dateWritten.time = r.uint16LE();
  h.dateArrived.date = r.uint16LE();
  h.dateArrived.time = r.uint16LE();
  h.utcOffset = r.int16LE();
  h.replyTo = r.uint32LE();
  for (uint32_t& reply : h.replies) reply = r.uint32LE();
  h.uid = r.uint32LE();
  h.dateText = r.zText(SquishMsgHeader::kDateWidth);
  *out = std::move(h);
  return true;
}

void encodeSquishIndexEntry(const SquishIndexEntry& e, std::span<uint8_t, SquishIndexEntry::kEncodedSize> out) {
  platform::putU32(out, 0, e.framePos);
  platform::putU32(out, 4, e.uid);
  platform::putU32(out, 8, e.nameHash);
}

bool decodeSquishIndexEntry(std::span<const uint8_t> in, SquishIndexEntry* out) {
  if (in.size() < SquishIndexEntry::kEncodedSize) return false;
  out->framePos = platform::getU32(in, 0);
  out->uid = platform::getU32(in, 4);
  out->nameHash = platform::getU32(in, 8);
  return true;
}

uint32_t squishNameHash(std::string_view name) {
  uint32_t h = 0;
  for (char ch : name) {
    // The cast keeps a byte such as 0x80 at 128 where char is signed. "All" runs 0x61, then 0x610
    // + 0x6C = 0x67C, then 0x67C0 + 0x6C = 0x682C.
    h = (h << 4) + lowerAscii(static_cast<uint8_t>(ch));
    // Once the top nibble fills, with plain letters at the seventh, it is ORed into bits 4 to 7
    // before the next shift pushes it out: 0x12345668 gives g = 0x10000000 and h = 0x12345678. The
    // nibble itself stays in h, so a name that ends here still has it in the result.
    if (uint32_t g = h & 0xF0000000u; g != 0) h |= (g >> 24) | g;
  }
  // Clears bit 31 only; bits 28 to 30 keep what the last round left there.
  return h & 0x7FFFFFFFu;
}

}  // namespace msgbase
