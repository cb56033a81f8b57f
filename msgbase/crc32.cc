/*
 * Folds bytes into a running CRC-32 through a 256-entry table built at compile time, so an update
 * costs one lookup instead of eight shift steps.
 */
#include "msgbase/crc32.h"

#include <array>

namespace msgbase {

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t crc32Update(uint8_t byte, uint32_t crc) { return (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]; }

}  // namespace msgbase
