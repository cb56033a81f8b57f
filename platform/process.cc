/*
 * Asks the system on each call, so a forked child gets its own id.
 */
#include "platform/process.h"

#include <unistd.h>

namespace platform {

int processId() { return static_cast<int>(::getpid()); }

}  // namespace platform
