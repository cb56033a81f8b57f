/*
 * Polls the lock without blocking and counts the pauses asked for, not the time that really
 * passed.
 */
#include "platform/run_lock.h"

#include <algorithm>
#include <cerrno>

namespace platform {

int waitForLock(FileSystem& fs, Clock& clock, std::string_view path, int maxWaitMs,
                std::unique_ptr<FileLock>* out) {
  int waited = 0;
  for (;;) {
    int err = fs.tryLock(path, out);
    if (err != EWOULDBLOCK || waited >= maxWaitMs) return err;
    // The last pause shrinks to what is left: a bound of 250 gives 100, 100, 50.
    int pause = std::min(kLockRetryMs, maxWaitMs - waited);
    clock.sleepMs(pause);
    waited += pause;
  }
}

}  // namespace platform
