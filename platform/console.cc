#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

PosixConsole::PosixConsole(int fd, ConsoleCharset charset, int errorFd)
    : fd_(fd), errorFd_(errorFd), charset_(std::move(charset)), isTerminal_(isatty(fd) == 1) {}

PosixConsole::~PosixConsole() {
  if (titlePushed_) writeRaw(fd_, "\033[23;0t");  // pop the saved title
}

void PosixConsole::writeRaw(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t r = ::write(fd, bytes.data(), bytes.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {  // a closed console is not a failure of the run, but is kept
      if (fd == fd_ && outputError_ == 0) outputError_ = r < 0 ? errno : EIO;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
}

void PosixConsole::write(std::string_view cp866) {
  if (cp866.empty()) return;
  writeRaw(fd_, charset_.fromCp866(cp866));
  lineOpen_ = cp866.back() != '\n';
}

void PosixConsole::writeError(std::string_view cp866) {
  if (cp866.empty()) return;
  if (lineOpen_) write("\n");
  writeRaw(errorFd_, charset_.fromCp866(cp866));
}

void PosixConsole::setTitle(std::string_view cp1251) {
  if (!isTerminal_) return;
  if (!titlePushed_) {
    writeRaw(fd_, "\033[22;0t");  // save the current title on the terminal's stack
    titlePushed_ = true;
  }
  // Control bytes would end or extend the escape sequence: show them as spaces.
  std::string text(cp1251);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  writeRaw(fd_, "\033]0;" + charset_.fromCp1251(text) + "\007");
}

}  // namespace platform
