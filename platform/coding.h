// Little-endian integer coding and bounds-checked byte cursors for the
// program's binary records. Integers are put and got byte by byte with
// shifts, but for getU64, the word the hot readers take many of, which is
// one load turned into the file's byte order; nothing is ever copied as a
// struct.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/fido_addr.h"
#include "platform/str_n.h"

namespace platform {

inline void putU16(std::span<uint8_t> out, std::size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(std::span<uint8_t> out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t getU16(std::span<const uint8_t> in, std::size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}
inline uint32_t getU32(std::span<const uint8_t> in, std::size_t at) {
  return static_cast<uint32_t>(in[at]) | (static_cast<uint32_t>(in[at + 1]) << 8) |
         (static_cast<uint32_t>(in[at + 2]) << 16) | (static_cast<uint32_t>(in[at + 3]) << 24);
}

// Byte by byte with shifts this is eight loads at -O2.
inline uint64_t getU64(std::span<const uint8_t> in, std::size_t at) {
  uint64_t v;
  std::memcpy(&v, in.subspan(at, 8).data(), 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Writes fields one after the other into a fixed buffer. A put that does not
// fit sets the sticky fail flag and writes nothing; later puts are ignored.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> out) : out_(out) {}

  void byte(uint8_t v) {
    if (reserve(1)) out_[pos_++] = v;
  }
  void uint16LE(uint16_t v) {
    if (reserve(2)) {
      putU16(out_, pos_, v);
      pos_ += 2;
    }
  }
  void int16LE(int16_t v) { uint16LE(static_cast<uint16_t>(v)); }
  void uint32LE(uint32_t v) {
    if (reserve(4)) {
      putU32(out_, pos_, v);
      pos_ += 4;
    }
  }
  void int32LE(int32_t v) { uint32LE(static_cast<uint32_t>(v)); }
  // Raw bytes, then zeros up to width (the text is cut to width).
  void fixedText(std::string_view s, std::size_t width);
  // A zero-terminated field: at most width - 1 bytes of s, then zeros.
  void zText(std::string_view s, std::size_t width) {
    fixedText(s.substr(0, width > 0 ? std::min(s.size(), width - 1) : 0), width);
  }
  // An address: zone, net, node, point, 16-bit each.
  void addr(const FidoAddr& a) {
    int16LE(a.zone);
    int16LE(a.net);
    int16LE(a.node);
    int16LE(a.point);
  }
  // Pascal-style string field: one length byte, then N bytes zero-padded.
  template <std::size_t N>
  void strN(const StrN<N>& s) {
    static_assert(N <= 255);
    byte(static_cast<uint8_t>(s.size()));
    fixedText(s.view(), N);
  }
  void zeros(std::size_t n) { fixedText({}, n); }

  std::size_t pos() const { return pos_; }
  bool failed() const { return failed_; }

 private:
  bool reserve(std::size_t n) {
    if (failed_ || out_.size() - pos_ < n) {
      failed_ = true;
      return false;
    }
    return true;
  }
  std::span<uint8_t> out_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Reads fields one after the other. A get past the end sets the sticky fail
// flag and yields 0 or an empty text.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> in) : in_(in) {}

  uint8_t byte() { return reserve(1) ? in_[pos_++] : 0; }
  uint16_t uint16LE() {
    if (!reserve(2)) return 0;
    uint16_t v = getU16(in_, pos_);
    pos_ += 2;
    return v;
  }
  int16_t int16LE() { return static_cast<int16_t>(uint16LE()); }
  uint32_t uint32LE() {
    if (!reserve(4)) return 0;
    uint32_t v = getU32(in_, pos_);
    pos_ += 4;
    return v;
  }
  int32_t int32LE() { return static_cast<int32_t>(uint32LE()); }
  // An address: zone, net, node, point, 16-bit each.
  FidoAddr addr() {
    FidoAddr a;
    a.zone = int16LE();
    a.net = int16LE();
    a.node = int16LE();
    a.point = int16LE();
    return a;
  }
  // width raw bytes as a string (NULs kept).
  std::string fixedText(std::size_t width);
  // Text of a fixed zero-terminated field: the bytes before the first NUL.
  std::string zText(std::size_t width);
  // Length byte then N bytes; a length above N is read as N.
  template <std::size_t N>
  StrN<N> strN() {
    std::size_t len = byte();
    std::string body = fixedText(N);
    if (len > body.size()) len = body.size();
    return StrN<N>(std::string_view(body).substr(0, len));
  }
  void skip(std::size_t n) {
    if (reserve(n)) pos_ += n;
  }

  std::size_t pos() const { return pos_; }
  bool failed() const { return failed_; }

 private:
  bool reserve(std::size_t n) {
    if (failed_ || in_.size() - pos_ < n) {
      failed_ = true;
      return false;
    }
    return true;
  }
  std::span<const uint8_t> in_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace platform
