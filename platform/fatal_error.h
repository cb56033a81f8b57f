// The one exception of the program: an I/O failure that no rule of the
// program handles, or a fatal runtime error (code 217). Only main() catches
// it: it prints one line, closes the log and exits with `code`.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct FatalError {
  int code;            // exit status; the platform's error number for I/O failures
  std::string detail;  // what failed, for the one-line message
};

// Throws FatalError{err, what} when err is not 0; returns otherwise.
void requireIo(int err, const std::string& what);
// As requireIo(err, action + " " + name), the text made only on failure:
// for calls made once per file of a long run.
[[noreturn]] void throwIo(int err, std::string_view action, std::string_view name);
inline void requireIo(int err, std::string_view action, std::string_view name) {
  if (err != 0) throwIo(err, action, name);
}

// The exit status of a fatal runtime error.
inline constexpr int kRuntimeErrorCode = 217;

// Stops the program with runtime error 217: a use that the program's own
// code must never make (an operation a stream kind does not support).
[[noreturn]] void fatalRuntimeError(const std::string& what);

// The exit status for a FatalError code: codes outside 1..255 become 255 so
// that a failure never reads as success.
int exitStatusFor(int code);

}  // namespace platform
