// The reflected CRC-32 (polynomial 0xEDB88320) one byte at a time; callers
// choose the start value and whether to invert the result.
#pragma once

#include <cstdint>

namespace msgbase {

// (crc >> 8) XOR table[(crc XOR byte) AND 0xFF].
uint32_t crc32Update(uint8_t byte, uint32_t crc);

}  // namespace msgbase
