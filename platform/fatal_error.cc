/*
 * Builds the FatalError exceptions and maps their codes to exit statuses.
 */
#include "platform/fatal_error.h"

#include <cstring>

namespace platform {

void requireIo(int err, const std::string& what) {
  if (err != 0) throw FatalError{err, what + ": " + std::strerror(err)};
}

// Throws even for err 0, so callers test err first, as the three-argument requireIo does.
void throwIo(int err, std::string_view action, std::string_view name) {
  std::string what(action);
  what += ' ';
  what += name;
  throw FatalError{err, what + ": " + std::strerror(err)};
}

void fatalRuntimeError(const std::string& what) {
  throw FatalError{kRuntimeErrorCode, "Runtime error " + std::to_string(kRuntimeErrorCode) + ": " + what};
}

// An exit status keeps eight bits, so 256 would read as 0, which means success.
int exitStatusFor(int code) { return code >= 1 && code <= 255 ? code : 255; }

}  // namespace platform
