// One run at a time: an exclusive lock of a named file, waited for up to a
// bound. The lock is the kernel's (FileSystem::tryLock), so a run that is
// killed leaves nothing stale behind.
#pragma once

#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace platform {

// Pause between two tries while another run holds the lock.
inline constexpr int kLockRetryMs = 100;

// Takes the lock of the file at path into *out. While another holder has
// it, tries again every kLockRetryMs, pausing through clock, until maxWaitMs
// have been waited in all. Answers 0 with the lock held, EWOULDBLOCK when it
// was never free within the bound, or the error of a try that failed
// otherwise (no further tries then).
int waitForLock(FileSystem& fs, Clock& clock, std::string_view path, int maxWaitMs,
                std::unique_ptr<FileLock>* out);

}  // namespace platform
