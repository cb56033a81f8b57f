#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// A pipe whose read end gives back everything written once the console is gone.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    closeWriter();
    ::close(fds_[0]);
  }
  int writer() const { return fds_[1]; }
  void closeWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  std::string drain() {
    closeWriter();
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

void writeSome(Console& console) {
  console.write("abc");
  console.writeError("E\n");
  console.write("x\n");
  console.writeError("\xC4\n");
}

TEST(PosixConsoleTest, ErrorsGoToTheirOwnStreamAfterTheOpenLineIsEnded) {
  Pipe out, err;
  {
    ConsoleCharset cp866;
    ASSERT_TRUE(ConsoleCharset::forName("CP866", &cp866));
    PosixConsole console(out.writer(), cp866, err.writer());
    writeSome(console);
  }
  EXPECT_EQ(out.drain(), "abc\nx\n");
  EXPECT_EQ(err.drain(), "E\n\xC4\n");
}

TEST(PosixConsoleTest, OneStreamForBothKeepsTheOrder) {
  Pipe both;
  {
    PosixConsole console(both.writer(), ConsoleCharset(), both.writer());
    writeSome(console);
  }
  EXPECT_EQ(both.drain(), "abc\nE\nx\n\xE2\x94\x80\n");  // UTF-8 on both
}

}  // namespace
}  // namespace platform
