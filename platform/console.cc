#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

PosixConsole::PosixConsole(int fd, ConsoleCharset charset, int errorFd)
    : fd_(fd), errorFd_(errorFd), charset_(std::move(charset)), isTerminal_(isatty(fd) == 1) {}

PosixConsole::~PosixConsole() {
  if (titlePushed_) writeOutput("\033[23;0t");  // pop the saved title
}

int PosixConsole::writeRaw(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t r = ::write(fd, bytes.data(), bytes.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever started the run: wait
      // for room as a blocking one would.
      pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    if (r < 0) return errno;
    if (r == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
  return 0;
}

void PosixConsole::writeOutput(std::string_view bytes) {
  if (outputError_ == 0) outputError_ = writeRaw(fd_, bytes);
}

void PosixConsole::write(std::string_view cp866) {
  if (cp866.empty()) return;
  writeOutput(charset_.fromCp866(cp866));
  lineOpen_ = cp866.back() != '\n';
}

void PosixConsole::writeError(std::string_view cp866) {
  if (cp866.empty()) return;
  if (lineOpen_) write("\n");
  // Standard error is the last word the run has: a failure there has
  // nowhere to be told.
  writeRaw(errorFd_, charset_.fromCp866(cp866));
}

void PosixConsole::setTitle(std::string_view cp1251) {
  if (!isTerminal_) return;
  if (!titlePushed_) {
    writeOutput("\033[22;0t");  // save the current title on the terminal's stack
    titlePushed_ = true;
  }
  // Control bytes would end or extend the escape sequence: show them as spaces.
  std::string text(cp1251);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  writeOutput("\033]0;" + charset_.fromCp1251(text) + "\007");
}

}  // namespace platform
