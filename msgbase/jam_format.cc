/*
 * Turns the records of a JAM base into bytes and back, working in memory alone. Records with many
 * fields go through a ByteWriter or ByteReader that moves along field by field, so the order of
 * the statements is the layout; small records and subfields use fixed offsets. Each encoder must
 * therefore list its fields in the same order as its decoder. The count mark is not a record of
 * its own: it lives inside the reserved bytes of a JamBaseHeader, so a changed mark reaches the
 * encoded form only through encodeJamBaseHeader afterwards.
 */
#include "msgbase/jam_format.h"

#include <algorithm>

#include "msgbase/crc32.h"
#include "msgbase/msg_attributes.h"
#include "msgbase/msg_util.h"
#include "platform/coding.h"

namespace msgbase {

namespace {

void putSignature(platform::ByteWriter& w) {
  for (uint8_t b : kJamSignature) w.byte(b);
}

bool takeSignature(platform::ByteReader& r) {
  bool same = true;
  // The read stands left of && so that all four bytes are consumed even after a mismatch;
  // otherwise the fields decoded next would start at the wrong offset.
  for (uint8_t b : kJamSignature) same = (r.byte() == b) && same;
  return same;
}

}  // namespace

void encodeJamBaseHeader(const JamBaseHeader& h, std::span<uint8_t, JamBaseHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  putSignature(w);
  w.uint32LE(h.dateCreated);
  w.uint32LE(h.modCounter);
  w.uint32LE(h.activeMsgs);
  w.uint32LE(h.passwordCrc);
  w.uint32LE(h.baseMsgNum);
  for (uint8_t b : h.reserved) w.byte(b);
}

// Fills every field of out even when it returns false. The signature itself is not stored, and
// encoding writes a good one regardless, so the result is the only trace of a mismatch.
bool decodeJamBaseHeader(std::span<const uint8_t, JamBaseHeader::kEncodedSize> in, JamBaseHeader* out) {
  platform::ByteReader r(in);
  bool signed_ = takeSignature(r);
  out->dateCreated = r.uint32LE();
  out->modCounter = r.uint32LE();
  out->activeMsgs = r.uint32LE();
  out->passwordCrc = r.uint32LE();
  out->baseMsgNum = r.uint32LE();
  // Copied untouched, so a count mark or another program's data here survives decoding and
  // encoding again.
  for (uint8_t& b : out->reserved) b = r.byte();
  return signed_;
}

namespace {

constexpr std::array<uint8_t, 4> kCountMarkTag = {'C', 'N', 'T', 1};

std::span<const uint8_t, JamCountMark::kEncodedSize> markBytes(const JamBaseHeader& h) {
  // Offset and size are template arguments, so a range outside the reserved bytes fails to
  // compile.
  return std::span<const uint8_t, JamBaseHeader::kReservedSize>(h.reserved)
      .subspan<JamCountMark::kOffset, JamCountMark::kEncodedSize>();
}

}  // namespace

// Fills out with whatever the bytes hold even without the tag; its values mean something only on
// true.
bool getJamCountMark(const JamBaseHeader& h, JamCountMark* out) {
  platform::ByteReader r(markBytes(h));
  bool tagged = true;
  for (uint8_t b : kCountMarkTag) tagged = (r.byte() == b) && tagged;
  out->modCounter = r.uint32LE();
  out->indexRecords = r.uint32LE();
  out->deleting = r.uint32LE();
  out->deletingHeader = r.uint32LE();
  return tagged;
}

bool putJamCountMark(const JamCountMark& mark, JamBaseHeader* h) {
  JamCountMark old;
  std::span<const uint8_t, JamCountMark::kEncodedSize> bytes = markBytes(*h);
  // The tag is tested first because a valid mark is nonzero too and has to be replaceable. All
  // zeros pass as free space; bytes starting "CNT" 0x02 fail both tests and are left alone.
  if (!getJamCountMark(*h, &old) && std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }))
    return false;
  platform::ByteWriter w(std::span<uint8_t, JamBaseHeader::kReservedSize>(h->reserved)
                             .subspan<JamCountMark::kOffset, JamCountMark::kEncodedSize>());
  for (uint8_t b : kCountMarkTag) w.byte(b);
  w.uint32LE(mark.modCounter);
  w.uint32LE(mark.indexRecords);
  w.uint32LE(mark.deleting);
  w.uint32LE(mark.deletingHeader);
  return true;
}

void encodeJamMsgHeader(const JamMsgHeader& h, std::span<uint8_t, JamMsgHeader::kEncodedSize> out) {
  platform::ByteWriter w(out);
  putSignature(w);
  w.uint16LE(h.revision);
  w.uint16LE(h.reserved);
  // The list order is the order on disk: 17 values of 4 bytes after the 8 bytes above make 76.
  // Swapping two names still compiles, but breaks the format.
  for (uint32_t v : {h.subfieldLen, h.timesRead, h.msgIdCrc, h.replyCrc, h.replyTo, h.reply1st, h.replyNext,
                     h.dateWritten, h.dateReceived, h.dateProcessed, h.messageNumber, h.attribute, h.attribute2,
                     h.textOffset, h.textLength, h.passwordCrc, h.cost})
    w.uint32LE(v);
}

bool decodeJamMsgHeader(std::span<const uint8_t, JamMsgHeader::kEncodedSize> in, JamMsgHeader* out) {
  platform::ByteReader r(in);
  bool signed_ = takeSignature(r);
  out->revision = r.uint16LE();
  out->reserved = r.uint16LE();
  for (uint32_t* v :
       {&out->subfieldLen, &out->timesRead, &out->msgIdCrc, &out->replyCrc, &out->replyTo, &out->reply1st,
        &out->replyNext, &out->dateWritten, &out->dateReceived, &out->dateProcessed, &out->messageNumber,
        &out->attribute, &out->attribute2, &out->textOffset, &out->textLength, &out->passwordCrc, &out->cost})
    *v = r.uint32LE();
  return signed_;
}

// data must not point into *out, since the resize may move the buffer. Five bytes appended to an
// empty vector give 13: ids at 0 and 2, length 5 at 4, data from 8.
void appendJamSubfield(uint16_t loId, std::string_view data, std::vector<uint8_t>* out) {
  std::size_t at = out->size();
  out->resize(at + JamSubfield::kHeadSize + data.size());
  std::span<uint8_t> bytes(*out);
  platform::putU16(bytes, at, loId);
  platform::putU16(bytes, at + 2, 0);
  platform::putU32(bytes, at + 4, static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), out->begin() + static_cast<std::ptrdiff_t>(at + JamSubfield::kHeadSize));
}

bool decodeJamSubfields(std::span<const uint8_t> in, std::vector<JamSubfield>* out) {
  out->clear();
  std::size_t at = 0;
  while (at < in.size()) {
    if (in.size() - at < JamSubfield::kHeadSize) return false;
    JamSubfield sf;
    sf.loId = platform::getU16(in, at);
    sf.hiId = platform::getU16(in, at + 2);
    uint32_t len = platform::getU32(in, at + 4);
    at += JamSubfield::kHeadSize;
    // Compared with the bytes left rather than as at + len, which could wrap where size_t has 32
    // bits. With 20 bytes and a first length of 5, at becomes 13; the 7 left cannot hold a head,
    // so the result is false with one subfield in out.
    if (len > in.size() - at) return false;
    sf.data.assign(reinterpret_cast<const char*>(in.data() + at), len);
    at += len;
    out->push_back(std::move(sf));
  }
  return true;
}

void encodeJamIndexRecord(const JamIndexRecord& r, std::span<uint8_t, JamIndexRecord::kEncodedSize> out) {
  platform::putU32(out, 0, r.toCrc);
  platform::putU32(out, 4, r.hdrOffset);
}

JamIndexRecord decodeJamIndexRecord(std::span<const uint8_t, JamIndexRecord::kEncodedSize> in) {
  // Initialized by position: reordering the struct's members would swap the values without an
  // error.
  return JamIndexRecord{platform::getU32(in, 0), platform::getU32(in, 4)};
}

void encodeJamLastRead(const JamLastRead& r, std::span<uint8_t, JamLastRead::kEncodedSize> out) {
  platform::putU32(out, 0, r.userCrc);
  platform::putU32(out, 4, r.userId);
  platform::putU32(out, 8, r.lastReadMsg);
  platform::putU32(out, 12, r.highReadMsg);
}

JamLastRead decodeJamLastRead(std::span<const uint8_t, JamLastRead::kEncodedSize> in) {
  return JamLastRead{platform::getU32(in, 0), platform::getU32(in, 4), platform::getU32(in, 8),
                     platform::getU32(in, 12)};
}

uint32_t jamCrc(std::string_view text) {
  uint32_t crc = 0xFFFFFFFF;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed.
  for (char c : text) crc = crc32Update(lowerAscii(static_cast<uint8_t>(c)), crc);
  return crc;
}

uint32_t mapJamAttribute(uint32_t value) {
  // Any bit in the low word sends the whole value to the attribute table. Otherwise only a single
  // type value passes: 0x1000000 returns itself, while 0x1800000, two types at once, gives 0.
  if ((value & 0xFFFF) != 0) return attributeBit(AttributeColumn::kJam, value);
  switch (value) {
    case kJamAttrTypeLocal:
    case kJamAttrTypeEcho:
    case kJamAttrTypeNet: return value;
    default: return 0;
  }
}

}  // namespace msgbase
