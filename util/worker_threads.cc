/*
 * Settles the thread count, letting a valid environment setting override the hardware's.
 */
#include "util/worker_threads.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace util {

unsigned workerThreads() {
  if (const char* env = std::getenv("FENNICK_THREADS"); env != nullptr && *env != '\0') {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    // Trailing characters, as in "8x", reject the whole value.
    if (*end == '\0' && n >= 1) return static_cast<unsigned>(std::min(n, 64L));
  }
  // hardware_concurrency() may return 0 when unknown; that becomes 1.
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace util
