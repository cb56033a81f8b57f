// Test helpers for streams: a recognisable byte pattern and the whole
// content of a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/byte_stream.h"

namespace msgbase::testing {

// n bytes "abc...zab...", so that a shifted or lost block shows.
inline std::string patternBytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Every byte of s; its position is left where it was.
inline std::string streamBytes(ByteStream& s) {
  std::string out(static_cast<std::size_t>(s.getSize()), '\0');
  int32_t pos = s.getPos();
  s.seek(0);
  s.read(out.data(), out.size());
  s.seek(pos);
  return out;
}

}  // namespace msgbase::testing
