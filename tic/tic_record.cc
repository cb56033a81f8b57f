#include "tic/tic_record.h"

#include "platform/coding.h"

namespace tic {

namespace {

platform::FidoAddr addrAt(std::span<const uint8_t> in, std::size_t at) {
  return platform::FidoAddr{
      static_cast<int16_t>(platform::getU16(in, at)), static_cast<int16_t>(platform::getU16(in, at + 2)),
      static_cast<int16_t>(platform::getU16(in, at + 4)), static_cast<int16_t>(platform::getU16(in, at + 6))};
}

}  // namespace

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

TicFigures decodeTicFigures(TicRecordView bytes) {
  std::span<const uint8_t> b(bytes);
  TicFigures f;
  f.from = addrAt(b, kFromOffset);
  f.origin = addrAt(b, kOriginOffset);
  f.to = addrAt(b, kToOffset);
  f.area = std::string_view(reinterpret_cast<const char*>(bytes.data()) + kAreaOffset + 1, bytes[kAreaOffset]);
  f.areaDesc = std::string_view(reinterpret_cast<const char*>(bytes.data()) + kAreaDescOffset + 1,
                                bytes[kAreaDescOffset]);
  f.size = static_cast<int32_t>(platform::getU32(b, kSizeOffset));
  std::size_t at = kStampOffset;
  for (uint16_t* field :
       {&f.stamp.year, &f.stamp.month, &f.stamp.day, &f.stamp.hour, &f.stamp.minute, &f.stamp.second}) {
    *field = platform::getU16(b, at);
    at += 2;
  }
  return f;
}

}  // namespace tic
