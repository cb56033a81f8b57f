// The console seam: standard output and the terminal's title. Text handed
// to a Console is code page 866 (titles: code page 1251); the console turns
// it into what the terminal speaks.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes as they are meant: no line end is added.
  virtual void write(std::string_view cp866) = 0;
  // Shows the text in the terminal's title, where there is one.
  virtual void setTitle(std::string_view cp1251) = 0;
};

// Standard output. With utf8 the text is converted from code page 866 to
// UTF-8; otherwise the bytes go out unchanged. Titles are set only when the
// descriptor is a terminal (xterm sequences); the title in force before the
// first one is put back when the console is destroyed.
class PosixConsole final : public Console {
 public:
  PosixConsole(int fd, bool utf8);
  ~PosixConsole() override;
  void write(std::string_view cp866) override;
  void setTitle(std::string_view cp1251) override;

 private:
  void writeRaw(std::string_view bytes);
  int fd_;
  bool utf8_;
  bool isTerminal_;
  bool titlePushed_ = false;
};

}  // namespace platform
