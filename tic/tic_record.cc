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
  if (in.size() < kTicRecordSize) return false;
  platform::ByteReader r(in.first(kTicRecordSize));
  TicRecord rec;
  rec.from = r.addr();
  rec.origin = r.addr();
  rec.to = r.addr();
  rec.area = r.strN<255>();
  rec.areaDesc = r.strN<255>();
  rec.size = r.int32LE();
  rec.stamp.year = r.uint16LE();
  rec.stamp.month = r.uint16LE();
  rec.stamp.day = r.uint16LE();
  rec.stamp.hour = r.uint16LE();
  rec.stamp.minute = r.uint16LE();
  rec.stamp.second = r.uint16LE();
  *record = std::move(rec);
  return true;
}

uint64_t addressWord(const platform::FidoAddr& a) {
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
