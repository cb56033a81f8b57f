#include "platform/fatal_error.h"

#include <cstring>

namespace platform {

void requireIo(int err, const std::string& what) {
  if (err != 0) throw FatalError{err, what + ": " + std::strerror(err)};
}

void fatalRuntime217(const std::string& what) { throw FatalError{217, "Runtime error 217: " + what}; }

int exitStatusFor(int code) { return code >= 1 && code <= 255 ? code : 255; }

}  // namespace platform
