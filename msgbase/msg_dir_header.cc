/*
 * Converts a message header record to its fixed bytes and back in one front-to-back pass. No
 * offsets are spelled out: a field's place follows from the sizes before it, so encoder and
 * decoder must keep the same field order. Text cut on encoding comes back shortened.
 */
#include "msgbase/msg_dir_header.h"

#include <algorithm>
#include <string_view>

#include "platform/coding.h"

namespace msgbase {

std::string_view fieldText(std::string_view s, std::size_t width) {
  // The result views the characters of s, so they must outlive it. Width must be at least 1
  // because the subtraction is unsigned; 40 characters in a 36-byte field keep 35.
  return s.substr(0, std::min(s.size(), width - 1));
}

void encodeStoredMsgHeader(const StoredMsgHeader& h, std::span<uint8_t, StoredMsgHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  w.fixedText(fieldText(h.fromUserName, StoredMsgHeader::kFromWidth), StoredMsgHeader::kFromWidth);
  w.fixedText(fieldText(h.toUserName, StoredMsgHeader::kToWidth), StoredMsgHeader::kToWidth);
  w.fixedText(fieldText(h.subjectText, StoredMsgHeader::kSubjectWidth), StoredMsgHeader::kSubjectWidth);
  w.fixedText(fieldText(h.dateText, StoredMsgHeader::kDateWidth), StoredMsgHeader::kDateWidth);
  w.uint16LE(h.timesRead);
  // Nodes go destination first, nets origin first; swapping either pair keeps the size but
  // misaddresses the message.
  w.uint16LE(h.destNode);
  w.uint16LE(h.origNode);
  w.uint16LE(h.cost);
  w.uint16LE(h.origNet);
  w.uint16LE(h.destNet);
  w.uint16LE(h.writtenStamp.date);
  w.uint16LE(h.writtenStamp.time);
  w.uint16LE(h.arrivedStamp.date);
  w.uint16LE(h.arrivedStamp.time);
  w.uint16LE(h.replyTo);
  w.uint16LE(h.attrWord);
  w.uint16LE(h.nextReply);
}

StoredMsgHeader decodeStoredMsgHeader(std::span<const uint8_t, StoredMsgHeader::kEncodedSize> in) {
  platform::ByteReader r(in);
  StoredMsgHeader h;
  h.fromUserName = r.zText(StoredMsgHeader::kFromWidth);
  h.toUserName = r.zText(StoredMsgHeader::kToWidth);
  h.subjectText = r.zText(StoredMsgHeader::kSubjectWidth);
  h.dateText = r.zText(StoredMsgHeader::kDateWidth);
  // The texts took 36 + 36 + 72 + 20 bytes, so numbers start at offset 164.
  h.timesRead = r.uint16LE();
  h.destNode = r.uint16LE();
  h.origNode = r.uint16LE();
  h.cost = r.uint16LE();
  h.origNet = r.uint16LE();
  h.destNet = r.uint16LE();
  h.writtenStamp.date = r.uint16LE();
  h.writtenStamp.time = r.uint16LE();
  h.arrivedStamp.date = r.uint16LE();
  h.arrivedStamp.time = r.uint16LE();
  h.replyTo = r.uint16LE();
  h.attrWord = r.uint16LE();
  h.nextReply = r.uint16LE();
  return h;
}

}  // namespace msgbase
