// The console seam: standard output, standard error and the terminal's
// title. Text handed to a Console is code page 866 (titles: code page
// 1251); the console turns it into what the terminal speaks.
#pragma once

#include <string>
#include <string_view>

#include "platform/charset.h"

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes as they are meant: no line end is added.
  virtual void write(std::string_view cp866) = 0;
  // Writes to standard error: the lines of errors and warnings. A console
  // without a stream of its own for them shows them with the rest.
  virtual void writeError(std::string_view cp866) { write(cp866); }
  // Shows the text in the terminal's title, where there is one.
  virtual void setTitle(std::string_view cp1251) = 0;
  // The error number of the first write to standard output that failed (a
  // full disk, a closed pipe: EPIPE), 0 while none has. Writes never fail
  // the caller: from that write on, standard output is written no more, and
  // the run goes on; the run decides at its end what the loss means (for a
  // run whose standard output is its product, the tables, it is fatal).
  virtual int outputError() const { return 0; }
};

// Standard output (fd) and standard error (errorFd), in the character set
// charset (code page 866 text and code page 1251 titles converted). Writes
// are unbuffered, and a line left open on standard output is ended before
// anything goes to standard error, so the two merged (a cron mail) keep
// their order. Titles are set only when fd is a terminal (xterm sequences);
// the title in force before the first one is put back when the console is
// destroyed. A failed write to standard output ends the writes to it
// (outputError); one to standard error is passed over.
class PosixConsole final : public Console {
 public:
  PosixConsole(int fd, ConsoleCharset charset, int errorFd = 2);
  ~PosixConsole() override;
  void write(std::string_view cp866) override;
  void writeError(std::string_view cp866) override;
  void setTitle(std::string_view cp1251) override;
  int outputError() const override { return outputError_; }

 private:
  // Writes all bytes to fd; the error number of a write that failed (EIO
  // for one that wrote nothing), else 0.
  static int writeRaw(int fd, std::string_view bytes);
  void writeOutput(std::string_view bytes);
  int fd_;
  int errorFd_;
  ConsoleCharset charset_;
  bool isTerminal_;
  bool titlePushed_ = false;
  bool lineOpen_ = false;  // the last byte written to fd was not a line end
  int outputError_ = 0;
};

}  // namespace platform
