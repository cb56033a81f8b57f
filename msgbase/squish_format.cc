#include "msgbase/squish_format.h"

#include <algorithm>

#include "msgbase/msg_area.h"
#include "platform/coding.h"

namespace msgbase {

namespace {

std::string_view bytesOf(std::span<const uint8_t> s) {
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

}  // namespace

void encodeSquishBaseHeader(const SquishBaseHeader& h, std::span<uint8_t, SquishBaseHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.u16(h.headerLength);
  w.u16(h.reserved1);
  w.u32(h.messageCount);
  w.u32(h.highMessage);
  w.u32(h.skipMessages);
  w.u32(h.highWater);
  w.u32(h.nextUid);
  w.zText(h.baseName, SquishBaseHeader::kNameWidth);
  w.u32(h.firstFrame);
  w.u32(h.lastFrame);
  w.u32(h.firstFreeFrame);
  w.u32(h.lastFreeFrame);
  w.u32(h.endOfFile);
  w.u32(h.maxMessages);
  w.u16(h.keepDays);
  w.u16(h.frameHeaderSize);
  w.fixedText(bytesOf(h.reserved2), SquishBaseHeader::kReservedSize);
}

bool decodeSquishBaseHeader(std::span<const uint8_t> in, SquishBaseHeader* out) {
  if (in.size() < SquishBaseHeader::kEncodedSize) return false;
  platform::ByteReader r(in);
  SquishBaseHeader h;
  h.headerLength = r.u16();
  h.reserved1 = r.u16();
  h.messageCount = r.u32();
  h.highMessage = r.u32();
  h.skipMessages = r.u32();
  h.highWater = r.u32();
  h.nextUid = r.u32();
  h.baseName = r.zText(SquishBaseHeader::kNameWidth);
  h.firstFrame = r.u32();
  h.lastFrame = r.u32();
  h.firstFreeFrame = r.u32();
  h.lastFreeFrame = r.u32();
  h.endOfFile = r.u32();
  h.maxMessages = r.u32();
  h.keepDays = r.u16();
  h.frameHeaderSize = r.u16();
  std::string reserved = r.fixedText(SquishBaseHeader::kReservedSize);
  std::copy(reserved.begin(), reserved.end(), h.reserved2.begin());
  *out = std::move(h);
  return true;
}

void encodeSquishFrameHeader(const SquishFrameHeader& h, std::span<uint8_t, SquishFrameHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.u32(h.frameId);
  w.u32(h.nextFrame);
  w.u32(h.prevFrame);
  w.u32(h.frameLength);
  w.u32(h.messageLength);
  w.u32(h.controlLength);
  w.u16(h.frameType);
  w.u16(h.reserved);
}

bool decodeSquishFrameHeader(std::span<const uint8_t> in, SquishFrameHeader* out) {
  if (in.size() < SquishFrameHeader::kEncodedSize) return false;
  platform::ByteReader r(in);
  out->frameId = r.u32();
  out->nextFrame = r.u32();
  out->prevFrame = r.u32();
  out->frameLength = r.u32();
  out->messageLength = r.u32();
  out->controlLength = r.u32();
  out->frameType = r.u16();
  out->reserved = r.u16();
  return true;
}

void encodeSquishMsgHeader(const SquishMsgHeader& h, std::span<uint8_t, SquishMsgHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.u32(h.attributes);
  w.zText(h.fromName, SquishMsgHeader::kFromWidth);
  w.zText(h.toName, SquishMsgHeader::kToWidth);
  w.zText(h.subject, SquishMsgHeader::kSubjectWidth);
  w.addr(h.origin);
  w.addr(h.destination);
  w.u16(h.dateWritten.date);
  w.u16(h.dateWritten.time);
  w.u16(h.dateArrived.date);
  w.u16(h.dateArrived.time);
  w.i16(h.utcOffset);
  w.u32(h.replyTo);
  for (uint32_t reply : h.replies) w.u32(reply);
  w.u32(h.uid);
  w.zText(h.dateText, SquishMsgHeader::kDateWidth);
}

bool decodeSquishMsgHeader(std::span<const uint8_t> in, SquishMsgHeader* out) {
  if (in.size() < SquishMsgHeader::kEncodedSize) return false;
  platform::ByteReader r(in);
  SquishMsgHeader h;
  h.attributes = r.u32();
  h.fromName = r.zText(SquishMsgHeader::kFromWidth);
  h.toName = r.zText(SquishMsgHeader::kToWidth);
  h.subject = r.zText(SquishMsgHeader::kSubjectWidth);
  h.origin = r.addr();
  h.destination = r.addr();
  h.dateWritten.date = r.u16();
  h.dateWritten.time = r.u16();
  h.dateArrived.date = r.u16();
  h.dateArrived.time = r.u16();
  h.utcOffset = r.i16();
  h.replyTo = r.u32();
  for (uint32_t& reply : h.replies) reply = r.u32();
  h.uid = r.u32();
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
    h = (h << 4) + lowerAscii(static_cast<uint8_t>(ch));
    if (uint32_t g = h & 0xF0000000u; g != 0) h |= (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

uint32_t mapSquishAttribute(uint32_t value) {
  switch (value) {
    case kAttrPrivate: case kAttrCrash: case kAttrReceived: case kAttrSent: case kAttrFileAttached:
    case kAttrInTransit: case kAttrOrphan: case kAttrKillSent: case kAttrLocal: case kAttrHold:
      return value;
    case kAttrFileRequest: return 0x0800;
    case kAttrReturnReceiptRequest: return 0x1000;
    case kAttrAuditRequest: return 0x4000;
    case kAttrScanned: return 0x00010000;
    default: return 0;
  }
}

}  // namespace msgbase
