/*
 * Converts ticket records to and from their stored bytes, and addresses to and from 64-bit words.
 * Encoding writes the fields one after another through a cursor, so its call order is the layout,
 * while decoding reads each field at its fixed offset through TicRecordFields. A change to one
 * side therefore has to be matched in the other.
 */
#include "tic/tic_record.h"

#include "platform/coding.h"

namespace tic {

void clearTicRecord(TicRecord& record) {
  record.from = platform::kZeroAddress;
  record.origin = platform::kZeroAddress;
  record.to = platform::kZeroAddress;
  record.area.clear();
  record.areaDesc.clear();
  record.size = 0;
}

TicRecordBytes encodeTicRecord(const TicRecord& record) {
  TicRecordBytes out{};
  platform::ByteWriter w(out);
  w.addr(record.from);
  w.addr(record.origin);
  w.addr(record.to);
  w.strN(record.area);
  w.strN(record.areaDesc);
  w.int32LE(record.size);
  const util::DateTimeRec& s = record.stamp;
  for (uint16_t v : {s.year, s.month, s.day, s.hour, s.minute, s.second}) w.uint16LE(v);
  return out;
}

bool decodeTicRecord(std::span<const uint8_t> in, TicRecord* record) {
  // Longer input is accepted and the bytes past the first record are ignored.
  if (in.size() < kTicRecordSize) return false;
  const TicRecordFields f(in.data());
  TicRecord rec;
  rec.from = addressOfWord(f.fromWord());
  rec.origin = addressOfWord(f.originWord());
  rec.to = addressOfWord(f.toWord());
  rec.area = f.area();
  rec.areaDesc = f.areaDesc();
  rec.size = f.size();
  rec.stamp = f.stamp();
  *record = std::move(rec);
  return true;
}

uint64_t addressWord(const platform::FidoAddr& a) {
  // The step through uint16_t prevents sign extension: a zone of -1 becomes 0xFFFF, where a direct
  // widening would set all 64 bits and swamp net, node and point.
  auto part = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return part(a.zone) | part(a.net) << 16 | part(a.node) << 32 | part(a.point) << 48;
}

platform::FidoAddr addressOfWord(uint64_t word) {
  auto part = [word](int shift) { return static_cast<int16_t>(static_cast<uint16_t>(word >> shift)); };
  return platform::FidoAddr{part(0), part(16), part(32), part(48)};
}

util::DateTimeRec TicRecordFields::stamp() const {
  util::DateTimeRec s;
  std::size_t at = kStampOffset;
  for (uint16_t* field : {&s.year, &s.month, &s.day, &s.hour, &s.minute, &s.second}) {
    *field = platform::getU16(r_, at);
    at += 2;
  }
  return s;
}

}  // namespace tic
