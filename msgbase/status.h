// What a step of a message area came to: done, or failed with the kind's
// error code and the system's error number behind it. A cheap value; the
// area keeps its last failure, and each step of the write path answers one.
#pragma once

#include <cstdint>

namespace msgbase {

struct Status {
  bool failed = false;
  // The kind's error code (0x1000.. *.MSG, 0x2000.. JAM, 0x3000.. Squish);
  // 0 when the kind gave none.
  int32_t code = 0;
  // The system's error number of the file call that failed; 0 when the
  // failure was the kind's own (a damaged base, no number left, nothing open).
  int systemError = 0;
  // The failed write's undo failed too: the base may be left damaged.
  bool mayBeDamaged = false;

  bool ok() const { return !failed; }
};

}  // namespace msgbase
