// A FidoNet address zone:net/node.point, four signed 16-bit numbers.
#pragma once

#include <cstdint>

namespace platform {

struct FidoAddr {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
  friend bool operator==(const FidoAddr&, const FidoAddr&) = default;
};

inline constexpr FidoAddr kZeroAddress{};

}  // namespace platform
