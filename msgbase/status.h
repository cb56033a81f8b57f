// What a step of a message area came to: done, or the kind's error code
// with the system's error number behind it. A cheap value; the area keeps
// the last failure, and the write path answers one.
#pragma once

#include <cstdint>

namespace msgbase {

struct Status {
  int32_t code = 0;     // 0: done; else the kind's error code (0x1000.. *.MSG, 0x2000.. JAM, 0x3000.. Squish)
  int systemError = 0;  // the system's error number of the file call that failed; 0: the kind's own reason
  bool mayBeDamaged = false;  // the failed write's undo failed too: the base may be left damaged

  bool ok() const { return code == 0; }
};

}  // namespace msgbase
